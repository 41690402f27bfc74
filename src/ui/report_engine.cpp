/*
 * Shows a filled report in a window and sends it to a printer or a PDF. ReportEngine collects the
 * report file, data file and destination, then Action builds a FilledReport. It either paints all
 * the report's pages on the default printer or hands the report to a ReportPreview. The preview
 * owns the report and its ReportPages and lays pages out in slices from a zero-interval timer. It
 * shows them in a ReportPageView that paints each visible page once into a cached image at the
 * current zoom, while RunReportOnScreen wraps one screen run with the print buttons' error
 * handling and PlaceOver sizes and centres the new window.
 */
#include "report_engine.h"

#include "ui/platform.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace gb {

// The pages one under the other, each painted when it comes into view (the last few are kept as pictures).
// Scrolling goes by pixels of the current zoom; the pages of a large report are never all made.
class ReportPageView : public QAbstractScrollArea
{
public:
    // m_cache holds at most eight page images, since each is inserted at the default cost of 1.
    // The zoom starts at 0, which makes the first resize fit the page width.
    ReportPageView(const ReportPages& pages, QWidget* parent)
        : QAbstractScrollArea(parent)
        , m_pages(pages)
        , m_cache(8)
    {
        setObjectName("rptPages");
        const QRect full = pages.PageLayout().fullRectPixels(ReportPages::Resolution);
        m_pageSize = full.size();
        // Pages are painted relative to the printable area, so its top-left offset is added when a
        // page is drawn into an image.
        m_origin = pages.PageLayout().paintRectPixels(ReportPages::Resolution).topLeft();
        viewport()->setAutoFillBackground(true);
        viewport()->setBackgroundRole(QPalette::Dark);
        setFocusPolicy(Qt::StrongFocus);
    }

    void SetZoom(double zoom)
    {
        // The position is kept in pages rather than pixels so the same page stays on top. With a
        // page 1000 pixels high, zoom 0.5 gives a stride of 512, so value 1024 is page 2.0;
        // zooming to 0.625 (stride 637) then scrolls to 1274. Cached images are at the old zoom
        // and are dropped.
        const double top = PagePosition();
        // The zoom never exceeds 1.0, so a page image is at most its size at
        // ReportPages::Resolution.
        m_zoom = std::clamp(zoom, 0.02, 1.0);
        m_cache.clear();
        UpdateScrollBars();
        verticalScrollBar()->setValue(static_cast<int>(top * Stride()));
        viewport()->update();
    }
    // Shows the pages laid out since the last call; `complete` paints the shown ones again, with their number of
    // pages.
    void PagesGrew(bool complete)
    {
        if (complete) {
            m_cache.clear();
        }
        UpdateScrollBars();
        viewport()->update();
    }
    void ZoomIn() { SetZoom(m_zoom * 1.25); }
    void ZoomOut() { SetZoom(m_zoom / 1.25); }
    // Leaves a margin on each side: a viewport 824 pixels wide and a page 1600 wide give zoom 0.5.
    void FitWidth() { SetZoom((viewport()->width() - 2.0 * Margin) / m_pageSize.width()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        // A zoom still at 0 means none has been set yet.
        if (m_zoom <= 0) {
            FitWidth();
        } else {
            UpdateScrollBars();
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        const int stride = Stride();
        const int offset = verticalScrollBar()->value();
        const int width = static_cast<int>(m_pageSize.width() * m_zoom);
        // A page narrower than the viewport is centred; a wider one starts at the margin and
        // shifts with the horizontal scroll bar.
        const int left = std::max(Margin, (viewport()->width() - width) / 2) - horizontalScrollBar()->value();
        // Painting starts at the first page reaching into view and stops at the first page whose
        // top lies below the viewport, so only visible pages are made.
        for (int page = offset / stride; page < m_pages.PageCount(); ++page) {
            const int top = Margin + page * stride - offset;
            if (top >= viewport()->height()) {
                break;
            }
            painter.drawImage(left, top, PageImage(page));
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        QScrollBar* bar = verticalScrollBar();
        switch (event->key()) {
            case Qt::Key_Home:
                bar->setValue(0);
                return;
            case Qt::Key_End:
                bar->setValue(bar->maximum());
                return;
            case Qt::Key_PageDown:
                // Page keys move by one page plus margin rather than by the scroll bar's page
                // step, and setValue clamps the result to the range.
                bar->setValue(bar->value() + Stride());
                return;
            case Qt::Key_PageUp:
                bar->setValue(bar->value() - Stride());
                return;
            default:
                QAbstractScrollArea::keyPressEvent(event);
        }
    }

private:
    static constexpr int Margin = 12;

    int Stride() const { return static_cast<int>(m_pageSize.height() * m_zoom) + Margin; }
    double PagePosition() const { return m_zoom > 0 ? double(verticalScrollBar()->value()) / Stride() : 0; }

    void UpdateScrollBars()
    {
        // The height is summed in long long and capped at INT32_MAX, since many pages times the
        // stride could exceed an int.
        const long long total = static_cast<long long>(Stride()) * m_pages.PageCount() + Margin;
        verticalScrollBar()->setRange(
            0, static_cast<int>(std::min<long long>(std::max<long long>(0, total - viewport()->height()), INT32_MAX)));
        verticalScrollBar()->setPageStep(viewport()->height());
        // One arrow step is a twentieth of a page, at least one pixel.
        verticalScrollBar()->setSingleStep(std::max(1, Stride() / 20));
        const int width = static_cast<int>(m_pageSize.width() * m_zoom) + 2 * Margin;
        horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }

    const QImage& PageImage(int page)
    {
        if (const QImage* kept = m_cache.object(page)) {
            return *kept;
        }
        // The image is the page at the current zoom. Painting scales first and then translates, so
        // the origin offset is given in unscaled page pixels.
        auto* image = new QImage(
            QSize(static_cast<int>(m_pageSize.width() * m_zoom), static_cast<int>(m_pageSize.height() * m_zoom)),
            QImage::Format_RGB32);
        image->fill(Qt::white);
        QPainter painter(image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(m_zoom, m_zoom);
        painter.translate(m_origin);
        m_pages.Paint(painter, page);
        painter.end();
        // The cache takes ownership of the image. The returned reference stays valid only until a
        // later insert evicts it, and paintEvent draws it at once.
        m_cache.insert(page, image);
        return *m_cache.object(page);
    }

    const ReportPages& m_pages;
    QSize m_pageSize;
    QPoint m_origin;
    double m_zoom = 0;
    QCache<int, QImage> m_cache;
};

// m_pages is built from *m_report, so m_report must be initialised first, as the header's member
// order ensures.
ReportPreview::ReportPreview(std::unique_ptr<FilledReport> report)
    : QWidget(nullptr, Qt::Window)
    , m_report(std::move(report))
    , m_pages(std::make_unique<ReportPages>(*m_report, ReportPages::FirstPage {}))
{
    setObjectName("rptPreview");
    // Closing deletes the window, after which the QPointer in ReportEngine reads as null.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(m_report->Title()));
    m_view = new ReportPageView(*m_pages, this);

    auto* tools = new QToolBar(this);
    tools->addAction("Afdrukken...", this, &ReportPreview::Print);
    tools->addAction("Opslaan als PDF...", this, &ReportPreview::SaveAsPdf);
    tools->addSeparator();
    tools->addAction("Inzoomen", m_view, &ReportPageView::ZoomIn);
    tools->addAction("Uitzoomen", m_view, &ReportPageView::ZoomOut);
    tools->addAction("Paginabreedte", m_view, &ReportPageView::FitWidth);
    tools->addSeparator();
    QAction* close = tools->addAction("Sluiten", this, &QWidget::close);
    // Esc and the standard close key both close the window while it or any child has focus.
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence::Close});
    close->setShortcutContext(Qt::WindowShortcut);
    close->setToolTip("Sluiten (Esc, Ctrl+W)");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(m_view);
    resize(800, 900);

    // The first page shows at once; the rest of the report is counted a slice at a time between the window's
    // events, and its pages appear as they are laid out.
    m_counting = new QTimer(this);
    m_counting->setInterval(0);
    connect(m_counting, &QTimer::timeout, this, [this] { CountMore(CountSlice); });
    // A report that is already fully laid out needs no timer.
    if (!m_pages->Complete()) {
        m_counting->start();
    }
}

void ReportPreview::CountMore(std::size_t rows)
{
    try {
        // Once all rows are laid out the timer stops and the cached pages are painted again;
        // between slices only the scroll range grows.
        const bool complete = m_pages->CountMore(rows);
        if (complete) {
            m_counting->stop();
        }
        m_view->PagesGrew(complete);
    } catch (const std::exception&) {
        // A report that cannot be read to its end is dropped, as a print run that fails is.
        m_counting->stop();
        // Through WA_DeleteOnClose, close() also deletes the window.
        close();
    }
}

// The view paints from the pages, and the pages read from the report: they go in that order.
ReportPreview::~ReportPreview()
{
    // Deleted by hand because QWidget's own destructor would otherwise delete this child only
    // after m_pages and m_report are already destroyed.
    delete m_view;
    m_pages.reset();
}

void ReportPreview::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) {
        // The layout is finished first, with no row limit. If that fails the window closes and
        // Complete stays false, so nothing is printed.
        CountMore(SIZE_MAX);
        if (m_pages->Complete()) {
            m_pages->PaintAll(printer);
        }
    }
}

QString SuggestedPdfPath(const QString& title, const QDate& date)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder is used only when it exists as a folder; otherwise the home folder is
    // used. The title goes into the file name as it is.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
    }
    return QDir(folder).filePath(title + " " + date.toString("yyyy-MM-dd") + ".pdf");
}

void PlaceOver(QWidget* window, const QWidget* over)
{
    const QScreen* screen = over ? over->screen() : window->screen();
    const QRect room = screen->availableGeometry();
    // Room for a window manager's frame and title bar.
    const QSize frame(16, 40);
    // The window is shrunk only when it, plus room for its frame, would not fit the screen's
    // available area.
    const QSize size = window->size().boundedTo(room.size() - frame);
    window->resize(size);
    QRect placed(QPoint(0, 0), size + frame);
    placed.moveCenter(over ? over->frameGeometry().center() : room.center());
    // The outer std::max keeps the high bound from falling below the low one when the window is
    // larger than the room. Example: room 1920 wide from x 0 and window 800 plus frame gives 816.
    // Centred on x 1800, that puts left at 1392, which is clamped to 1919 - 816 = 1103.
    placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width())));
    placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height())));
    window->move(placed.topLeft());
}

void ReportPreview::SaveAsPdf()
{
    QFileDialog dialog(this, "Opslaan als PDF",
                       SuggestedPdfPath(QString::fromStdString(m_report->Title()), QDate::currentDate()),
                       "PDF-bestanden (*.pdf)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("pdf");
    UseDutchFileDialog(dialog, "&Opslaan", "&Annuleren");
    // Cancelling, or accepting without a file, saves nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    try {
        // The PDF is written from the report, not from the preview's laid-out pages. A ReportError
        // from writing is shown to the operator.
        WriteReportPdf(*m_report, path);
    } catch (const ReportError& error) {
        QMessageBox::critical(this, "Opslaan als PDF", QString::fromStdString(error.what()));
    }
}

void ReportEngine::DataFiles(int index, const QString& path)
{
    // Only data file 0 exists; any other index throws BadDataFile.
    if (index != 0) {
        throw ReportError(ReportError::BadDataFile, "Een rapport heeft alleen gegevensbestand 0.");
    }
    m_dataFile = path;
}

void ReportEngine::Action(int action)
{
    if (action != 1) {
        return;
    }
    // The printer check comes before the definition is loaded, so a machine without a printer
    // fails with NoPrinter even for an on-screen run.
    if (!m_printers.PrinterInstalled()) {
        throw ReportError(ReportError::NoPrinter, "Er is geen printer geinstalleerd.");
    }
    auto report
        = std::make_unique<FilledReport>(LoadReportDefinition(m_reportFile.toStdString()), m_dataFile.toStdString());
    if (m_destination == 1) {
        QPrinter printer(QPrinter::HighResolution);
        // Destination 1 prints straight to the default printer without a dialog, and the report is
        // freed on return.
        ReportPages(*report).PaintAll(printer);
        return;
    }
    if (m_destination != 0) {
        // Any destination other than 0 or 1 is rejected, under the BadQuery number.
        throw ReportError(ReportError::BadQuery, "Onbekende bestemming " + std::to_string(m_destination) + ".");
    }
    // The preview takes over the report; the engine keeps only a QPointer to the window.
    m_preview = new ReportPreview(std::move(report));
    // The window is centred over the parent's top-level window, or over the screen when there is
    // no parent.
    PlaceOver(m_preview, m_windowParent ? m_windowParent->window() : nullptr);
    m_preview->show();
    m_preview->raise();
}

void RunReportOnScreen(ReportEngine& engine, MessageBoxes& messages, QWidget* parent, const QString& reportFile,
                       const QString& dataFile)
{
    try {
        // The setters run in the order the engine expects, ending with Action(1).
        engine.ReportFileName(reportFile);
        engine.DataFiles(0, dataFile);
        engine.Destination(0);
        engine.WindowParent(parent);
        engine.Action(1);
    } catch (const ReportError& error) {
        // Only NoPrinter tells the operator anything. Other ReportErrors are caught here too and
        // dropped, like the failures below.
        if (error.number() == ReportError::NoPrinter) {
            messages.Show(parent, "Er is geen printer geinstalleerd", "Waarschuwing", MessageIcon::Exclamation,
                          MessageButtons::Ok);
        }
    } catch (const std::exception&) {
        // Any other failure of a print run is dropped: the operator simply gets no report.
    }
}

} // namespace gb
