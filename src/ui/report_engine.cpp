#include "report_engine.h"

#include "ui/platform.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace gb {
namespace {

QPageLayout ReportPageLayout(const ReportData& data)
{
    return QPageLayout(QPageSize(QPageSize::A4), data.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

// One thing placed on a page: what to draw and where its top is.
struct Placed
{
    enum class What
    {
        Heading,
        ColumnHeader,
        Line
    };
    What what;
    std::size_t section;
    std::size_t line;
    int top;
};

struct Fonts
{
    QFont title;
    QFont heading;
    QFont header;
    QFont body;
    QFont bodyBold;
    QFont small;

    explicit Fonts(QPaintDevice& device)
    {
        const QStringList families = {"DejaVu Sans", "Arial", "Helvetica"};
        auto make = [&](int points, bool bold, bool italic = false) {
            QFont font;
            font.setFamilies(families);
            font.setPointSizeF(points);
            font.setBold(bold);
            font.setItalic(italic);
            return QFont(font, &device);
        };
        title = make(16, true);
        heading = make(12, true);
        header = make(9, true);
        body = make(9, false);
        bodyBold = make(9, true);
        small = make(8, false, true);
    }
};

class Layout
{
public:
    Layout(const ReportData& data, QPaintDevice& device)
        : m_data(data)
        , m_fonts(device)
    {
        m_width = device.width();
        m_height = device.height();
        m_gap = QFontMetrics(m_fonts.body, &device).height() / 2;
        m_titleHeight = QFontMetrics(m_fonts.title, &device).height() + 2 * m_gap;
        m_footerHeight = QFontMetrics(m_fonts.small, &device).height() + m_gap;
        m_headingHeight = QFontMetrics(m_fonts.heading, &device).height() + m_gap;
        m_rowHeight = QFontMetrics(m_fonts.body, &device).height() + m_gap / 2;
        Paginate();
    }

    void Paint(QPagedPaintDevice& device) const
    {
        QPainter painter(&device);
        const QString printed = QDate::currentDate().toString("dd-MM-yyyy");
        for (std::size_t page = 0; page < m_pages.size(); ++page) {
            if (page > 0) {
                device.newPage();
            }
            PaintFrame(painter, printed, page);
            for (const auto& placed : m_pages[page]) {
                PaintPlaced(painter, placed);
            }
        }
    }

private:
    void Paginate()
    {
        m_pages.emplace_back();
        int y = m_titleHeight;
        const int bottom = m_height - m_footerHeight;
        auto place = [&](Placed::What what, std::size_t section, std::size_t line, int height, int keepWith) {
            if (y + height + keepWith > bottom && !m_pages.back().empty()) {
                m_pages.emplace_back();
                y = m_titleHeight;
                if (what == Placed::What::Line) {
                    m_pages.back().push_back({Placed::What::ColumnHeader, section, 0, y});
                    y += m_rowHeight;
                }
            }
            m_pages.back().push_back({what, section, line, y});
            y += height;
        };
        for (std::size_t s = 0; s < m_data.sections.size(); ++s) {
            place(Placed::What::Heading, s, 0, m_headingHeight, 2 * m_rowHeight);
            place(Placed::What::ColumnHeader, s, 0, m_rowHeight, m_rowHeight);
            for (std::size_t l = 0; l < m_data.sections[s].lines.size(); ++l) {
                place(Placed::What::Line, s, l, m_rowHeight, 0);
            }
            y += m_rowHeight;
        }
    }

    void PaintFrame(QPainter& painter, const QString& printed, std::size_t page) const
    {
        painter.setFont(m_fonts.title);
        painter.setPen(Qt::black);
        const QRect titleRect(0, 0, m_width, m_titleHeight - m_gap);
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m_data.title));
        painter.setFont(m_fonts.small);
        painter.drawText(titleRect, Qt::AlignRight | Qt::AlignVCenter, printed);
        painter.drawLine(0, m_titleHeight - m_gap, m_width, m_titleHeight - m_gap);
        const QRect footer(0, m_height - m_footerHeight + m_gap, m_width, m_footerHeight - m_gap);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                         QString("Pagina %1 van %2").arg(page + 1).arg(m_pages.size()));
    }

    std::vector<QRect> ColumnRects(const ReportSection& section, int top) const
    {
        int total = 0;
        for (const auto& column : section.columns) {
            total += column.width;
        }
        std::vector<QRect> rects;
        int x = 0;
        for (const auto& column : section.columns) {
            const int width = m_width * column.width / total;
            rects.emplace_back(x, top, width - m_gap, m_rowHeight);
            x += width;
        }
        return rects;
    }

    void PaintCells(QPainter& painter, const ReportSection& section, int top,
                    const std::function<QString(std::size_t)>& text) const
    {
        const auto rects = ColumnRects(section, top);
        const QFontMetrics metrics(painter.font());
        for (std::size_t c = 0; c < rects.size(); ++c) {
            const int align = (section.columns[c].alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            painter.drawText(rects[c], align, metrics.elidedText(text(c), Qt::ElideRight, rects[c].width()));
        }
    }

    void PaintPlaced(QPainter& painter, const Placed& placed) const
    {
        const ReportSection& section = m_data.sections[placed.section];
        switch (placed.what) {
            case Placed::What::Heading:
                painter.setFont(m_fonts.heading);
                painter.drawText(QRect(0, placed.top, m_width, m_headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                 QString::fromStdString(section.heading));
                return;
            case Placed::What::ColumnHeader:
                painter.setFont(m_fonts.header);
                PaintCells(painter, section, placed.top,
                           [&](std::size_t c) { return QString::fromStdString(section.columns[c].caption); });
                painter.drawLine(0, placed.top + m_rowHeight - 1, m_width, placed.top + m_rowHeight - 1);
                return;
            case Placed::What::Line:
                break;
        }
        const ReportLine& line = section.lines[placed.line];
        using Kind = ReportLine::Kind;
        if (line.kind == Kind::Row) {
            painter.setFont(m_fonts.body);
            PaintCells(painter, section, placed.top,
                       [&](std::size_t c) { return QString::fromStdString(line.cells[c]); });
            return;
        }
        painter.setFont(line.kind == Kind::Empty ? m_fonts.small : m_fonts.bodyBold);
        painter.drawText(QRect(0, placed.top, m_width, m_rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(line.cells.front()));
    }

    const ReportData& m_data;
    Fonts m_fonts;
    int m_width = 0;
    int m_height = 0;
    int m_gap = 0;
    int m_titleHeight = 0;
    int m_footerHeight = 0;
    int m_headingHeight = 0;
    int m_rowHeight = 0;
    std::vector<std::vector<Placed>> m_pages;
};

} // namespace

void PaintReport(const ReportData& data, QPagedPaintDevice& device)
{
    device.setPageLayout(ReportPageLayout(data));
    Layout(data, device).Paint(device);
}

void WriteReportPdf(const ReportData& data, const QString& pdfPath)
{
    QPdfWriter writer(pdfPath);
    writer.setTitle(QString::fromStdString(data.title));
    writer.setCreator("Gebruikersbeheer");
    writer.setResolution(300);
    PaintReport(data, writer);
    if (!QFileInfo(pdfPath).isFile()) {
        throw ReportError(ReportError::BadQuery,
                          "Het bestand \"" + pdfPath.toStdString() + "\" kan niet geschreven worden.");
    }
}

ReportPreview::ReportPreview(ReportData data)
    : QWidget(nullptr, Qt::Window)
    , m_data(std::move(data))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName("rptPreview");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(m_data.title));
    m_printer->setPageLayout(ReportPageLayout(m_data));
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* target) { PaintReport(m_data, *target); });

    auto* tools = new QToolBar(this);
    tools->addAction("Afdrukken...", this, &ReportPreview::Print);
    tools->addAction("Opslaan als PDF...", this, &ReportPreview::SaveAsPdf);
    tools->addSeparator();
    tools->addAction("Inzoomen", m_preview, &QPrintPreviewWidget::zoomIn);
    tools->addAction("Uitzoomen", m_preview, &QPrintPreviewWidget::zoomOut);
    tools->addAction("Paginabreedte", m_preview, &QPrintPreviewWidget::fitToWidth);
    tools->addSeparator();
    tools->addAction("Sluiten", this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(m_preview);
    resize(800, 900);
}

// The preview widget uses the printer until it goes, so it goes first.
ReportPreview::~ReportPreview()
{
    delete m_preview;
}

void ReportPreview::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) {
        PaintReport(m_data, printer);
    }
}

QString SuggestedPdfPath(const QString& title, const QDate& date)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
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
    const QSize size = window->size().boundedTo(room.size() - frame);
    window->resize(size);
    QRect placed(QPoint(0, 0), size + frame);
    placed.moveCenter(over ? over->frameGeometry().center() : room.center());
    placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width())));
    placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height())));
    window->move(placed.topLeft());
}

void ReportPreview::SaveAsPdf()
{
    QFileDialog dialog(this, "Opslaan als PDF",
                       SuggestedPdfPath(QString::fromStdString(m_data.title), QDate::currentDate()),
                       "PDF-bestanden (*.pdf)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("pdf");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, "Zoeken in:");
    dialog.setLabelText(QFileDialog::FileName, "Bestandsnaam:");
    dialog.setLabelText(QFileDialog::FileType, "Bestandstype:");
    dialog.setLabelText(QFileDialog::Accept, "&Opslaan");
    dialog.setLabelText(QFileDialog::Reject, "&Annuleren");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    try {
        WriteReportPdf(m_data, path);
    } catch (const ReportError& error) {
        QMessageBox::critical(this, "Opslaan als PDF", QString::fromStdString(error.what()));
    }
}

void ReportEngine::DataFiles(int index, const QString& path)
{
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
    if (!m_printers.PrinterInstalled()) {
        throw ReportError(ReportError::NoPrinter, "Er is geen printer geinstalleerd.");
    }
    ReportData data = RunReport(LoadReportDefinition(m_reportFile.toStdString()), m_dataFile.toStdString());
    if (m_destination == 1) {
        QPrinter printer(QPrinter::HighResolution);
        PaintReport(data, printer);
        return;
    }
    if (m_destination != 0) {
        throw ReportError(ReportError::BadQuery, "Onbekende bestemming " + std::to_string(m_destination) + ".");
    }
    m_preview = new ReportPreview(std::move(data));
    PlaceOver(m_preview, m_windowParent ? m_windowParent->window() : nullptr);
    m_preview->show();
    m_preview->raise();
}

void RunReportOnScreen(ReportEngine& engine, MessageBoxes& messages, QWidget* parent, const QString& reportFile,
                       const QString& dataFile)
{
    try {
        engine.ReportFileName(reportFile);
        engine.DataFiles(0, dataFile);
        engine.Destination(0);
        engine.WindowParent(parent);
        engine.Action(1);
    } catch (const ReportError& error) {
        if (error.number() == ReportError::NoPrinter) {
            messages.Show(parent, "Er is geen printer geinstalleerd", "Waarschuwing", MessageIcon::Exclamation,
                          MessageButtons::Ok);
        }
    } catch (const std::exception&) {
        // Any other failure of a print run is dropped: the operator simply gets no report.
    }
}

} // namespace gb
