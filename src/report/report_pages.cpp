/*
 * Lays out a FilledReport on A4 pages at a fixed resolution and paints them on demand. For each
 * page it keeps only a list of blocks (a heading, column headers, or a run of one section's lines)
 * with their top positions; the line text is fetched from the report when the page is painted.
 * Layout holds the fonts, the metrics derived from them, the pages, and the point where Paginate
 * stopped, so layout can go on step by step as CountRows makes more lines known. PaintAll first
 * lays out the rest of the report, then paints each page scaled to the device. WriteReportPdf
 * feeds QPdfWriter through PdfOutput, which writes to an atomic file or to standard output and
 * keeps any write failure until Finish throws it.
 */
#include "report_pages.h"

#include "components/atomic_file.h"
#include "components/file_error.h"
#include "components/path_rule.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPainter>
#include <QPdfWriter>
#include <cerrno>
#include <cmath>
#include <functional>
#include <optional>
#include <unistd.h>

namespace gb {
namespace {

// Fonts sized in dots at the layout's resolution, so that they scale with the painter to any device.
QFont LayoutFont(double points, bool bold, bool italic = false)
{
    QFont font;
    font.setFamilies({"DejaVu Sans", "Arial", "Helvetica"});
    // Converts points to dots at Resolution: 9 pt gives 9 * 1200 / 72 = 150 dots, and 16 pt gives
    // 266.67, rounded to 267.
    font.setPixelSize(static_cast<int>(std::lround(points * ReportPages::Resolution / 72.0)));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// What a page holds, from the top: a section's heading, its column headers, or a run of its lines.
struct Block
{
    enum class What
    {
        Heading,
        ColumnHeader,
        Lines
    };
    // Heading and ColumnHeader blocks use only section and top; firstLine and lineCount matter
    // only for Lines, whose lines are drawn one rowHeight apart from top.
    What what;
    std::size_t section;
    std::size_t firstLine;
    std::size_t lineCount;
    int top;
};

} // namespace

struct ReportPages::Layout
{
    explicit Layout(FilledReport& filled)
        : report(filled)
        , pageLayout(QPageSize(QPageSize::A4), filled.Landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter)
        , title(LayoutFont(16, true))
        , heading(LayoutFont(12, true))
        , header(LayoutFont(9, true))
        , body(LayoutFont(9, false))
        , bodyBold(LayoutFont(9, true))
        , small(LayoutFont(8, false, true))
    {
        // The printable area in dots after the 15 mm margins. On portrait A4 the width is 180 mm,
        // which is about 8504 dots at 1200 dpi.
        const QRect area = pageLayout.paintRectPixels(Resolution);
        width = area.width();
        height = area.height();
        // Half a body line is the unit of spacing, and every band height below is built from it.
        gap = static_cast<int>(QFontMetricsF(body).height() / 2);
        titleHeight = static_cast<int>(QFontMetricsF(title).height()) + 2 * gap;
        footerHeight = static_cast<int>(QFontMetricsF(small).height()) + gap;
        headingHeight = static_cast<int>(QFontMetricsF(heading).height()) + gap;
        rowHeight = static_cast<int>(QFontMetricsF(body).height()) + gap / 2;
        // Starts with one empty page whose content begins below the title band; y is measured from
        // the top of the printable area.
        pages.emplace_back();
        y = titleHeight;
    }

    // Places every heading, column header and line known so far (all of them when `whole`, counting the report
    // to its end), breaking pages where the next one would not fit (a heading keeps two lines with it; a page that
    // goes on with a section's lines repeats its column headers), and keeps only the blocks of each page. It goes
    // on where it stopped the time before.
    void Paginate(bool whole)
    {
        // Content must stop above the footer band, which holds the page number.
        const int bottom = height - footerHeight;
        auto place = [&](Block::What what, std::size_t section, std::size_t line, int size, int keepWith) {
            // A page that is still empty takes the block even when it overflows, so a block taller
            // than the space never leaves an empty page behind.
            if (y + size + keepWith > bottom && !pages.back().empty()) {
                pages.emplace_back();
                y = titleHeight;
                // A page that continues a section's lines starts with its column headers again;
                // the header block has a lineCount of 0.
                if (what == Block::What::Lines) {
                    pages.back().push_back({Block::What::ColumnHeader, section, 0, 0, y});
                    y += rowHeight;
                }
            }
            auto& blocks = pages.back();
            // Lines of the same section that follow each other on a page grow one block, so 40
            // rows that fit together are stored as one block with lineCount 40.
            if (what == Block::What::Lines && !blocks.empty() && blocks.back().what == Block::What::Lines
                && blocks.back().section == section) {
                ++blocks.back().lineCount;
            } else {
                blocks.push_back({what, section, line, what == Block::What::Lines ? 1u : 0u, y});
            }
            y += size;
        };
        for (; placing < report.SectionCount(); ++placing) {
            if (!headed) {
                // The heading needs room for two more rows (the column header and the first line),
                // and the column header needs room for one line, so neither is left alone at the
                // foot of a page.
                place(Block::What::Heading, placing, 0, headingHeight, 2 * rowHeight);
                place(Block::What::ColumnHeader, placing, 0, rowHeight, rowHeight);
                headed = true;
            }
            // With whole, LineCount counts the report to its end first; otherwise only the lines
            // known so far are placed.
            const std::size_t lines = whole ? report.LineCount(placing) : report.KnownLineCount(placing);
            for (; placed < lines; ++placed) {
                place(Block::What::Lines, placing, placed, rowHeight, 0);
            }
            // The section is not yet counted to its end, so its later lines are still unknown.
            // Stopping here keeps placing, headed and placed, so the next call goes on from this
            // line.
            if (!report.Counted(placing)) {
                return;
            }
            // Leaves one blank row between sections and resets the progress for the next section.
            y += rowHeight;
            headed = false;
            placed = 0;
        }
        // Reached only when every section is counted and placed; from then on the footers show the
        // total page count.
        complete = true;
    }

    // The pages that are laid out for good: all once the report is, else all but the one being filled.
    int ReadyPages() const { return static_cast<int>(pages.size()) - (complete ? 0 : 1); }

    std::vector<QRect> ColumnRects(const std::vector<ReportColumn>& columns, int top) const
    {
        // Column widths are shares of their sum. With widths 10, 20 and 10 on 8000 dots, the total
        // is 40 and the shares are 2000, 4000 and 2000. Each cell is gap narrower than its share,
        // and integer division can leave a few dots free at the right.
        int total = 0;
        for (const auto& column : columns) {
            total += column.width;
        }
        std::vector<QRect> rects;
        int x = 0;
        for (const auto& column : columns) {
            const int share = width * column.width / total;
            rects.emplace_back(x, top, share - gap, rowHeight);
            x += share;
        }
        return rects;
    }

    void PaintCells(QPainter& painter, const std::vector<ReportColumn>& columns, int top,
                    const std::function<QString(std::size_t)>& text) const
    {
        const auto rects = ColumnRects(columns, top);
        // Measures with the font the caller has already set, so callers set the font before
        // calling.
        const QFontMetricsF metrics(painter.font());
        for (std::size_t c = 0; c < rects.size(); ++c) {
            const int align = (columns[c].alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            // Text is elided to the cell's width so that it never runs into the next column.
            painter.drawText(rects[c], align, metrics.elidedText(text(c), Qt::ElideRight, rects[c].width()));
        }
    }

    void PaintFrame(QPainter& painter, int page) const
    {
        painter.setFont(title);
        painter.setPen(Qt::black);
        // Title band: the title on the left, the date on the right in the small font, and a rule
        // at its bottom edge.
        const QRect titleRect(0, 0, width, titleHeight - gap);
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(report.Title()));
        painter.setFont(small);
        // The date is taken when the page is painted, not when it is laid out.
        painter.drawText(titleRect, Qt::AlignRight | Qt::AlignVCenter, QDate::currentDate().toString("dd-MM-yyyy"));
        painter.drawLine(0, titleHeight - gap, width, titleHeight - gap);
        const QRect footer(0, height - footerHeight + gap, width, footerHeight - gap);
        // The total is shown only once layout is complete; until then the count is not final.
        painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                         complete ? QString("Pagina %1 van %2").arg(page + 1).arg(pages.size())
                                  : QString("Pagina %1 van ...").arg(page + 1));
    }

    void PaintLine(QPainter& painter, const std::vector<ReportColumn>& columns, const ReportLine& line, int top) const
    {
        using Kind = ReportLine::Kind;
        if (line.kind == Kind::Row) {
            painter.setFont(body);
            PaintCells(painter, columns, top, [&](std::size_t c) {
                // A row with fewer cells than columns leaves the remaining columns blank.
                return c < line.cells.size() ? QString::fromStdString(line.cells[c]) : QString();
            });
            return;
        }
        // Every kind other than Row is a single text across the full width: an Empty line in the
        // small italic font, titles and footers in bold.
        painter.setFont(line.kind == Kind::Empty ? small : bodyBold);
        painter.drawText(QRect(0, top, width, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(line.cells.front()));
    }

    void Paint(QPainter& painter, int page) const
    {
        PaintFrame(painter, page);
        // at() throws std::out_of_range for a page number that is not laid out.
        for (const Block& block : pages.at(static_cast<std::size_t>(page))) {
            const auto& columns = report.Columns(block.section);
            switch (block.what) {
                case Block::What::Heading:
                    painter.setFont(heading);
                    painter.drawText(QRect(0, block.top, width, headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                     QString::fromStdString(report.Heading(block.section)));
                    break;
                case Block::What::ColumnHeader:
                    painter.setFont(header);
                    PaintCells(painter, columns, block.top,
                               [&](std::size_t c) { return QString::fromStdString(columns[c].caption); });
                    painter.drawLine(0, block.top + rowHeight - 1, width, block.top + rowHeight - 1);
                    break;
                case Block::What::Lines:
                    for (std::size_t i = 0; i < block.lineCount; ++i) {
                        // Lines are requested in order, which the report answers with one query
                        // step each, so painting a page reads just that page's rows.
                        PaintLine(painter, columns, report.Line(block.section, block.firstLine + i),
                                  block.top + static_cast<int>(i) * rowHeight);
                    }
                    break;
            }
        }
    }

    FilledReport& report;
    QPageLayout pageLayout;
    QFont title;
    QFont heading;
    QFont header;
    QFont body;
    QFont bodyBold;
    QFont small;
    int width = 0;
    int height = 0;
    int gap = 0;
    int titleHeight = 0;
    int footerHeight = 0;
    int headingHeight = 0;
    int rowHeight = 0;
    std::vector<std::vector<Block>> pages;
    // Where Paginate goes on: the section, whether its heading is placed, the lines of it placed, the height used
    // of the last page.
    std::size_t placing = 0;
    bool headed = false;
    std::size_t placed = 0;
    int y = 0;
    bool complete = false;
};

ReportPages::ReportPages(FilledReport& report)
    : m_layout(std::make_unique<Layout>(report))
{
    // Counts and lays out the whole report before the constructor returns.
    m_layout->Paginate(true);
}

ReportPages::ReportPages(FilledReport& report, FirstPage)
    : m_layout(std::make_unique<Layout>(report))
{
    // Counts FirstRows (64) rows at a time until one page is final. A report that completes within
    // one page also ends the loop, because ReadyPages then counts the last page too.
    while (m_layout->ReadyPages() == 0) {
        CountMore(FirstRows);
    }
}

ReportPages::~ReportPages() = default;

bool ReportPages::CountMore(std::size_t rows)
{
    // The result of CountRows is not used: completeness depends on the layout, which also has to
    // place the counted lines.
    m_layout->report.CountRows(rows);
    m_layout->Paginate(false);
    return m_layout->complete;
}

bool ReportPages::Complete() const
{
    return m_layout->complete;
}

int ReportPages::PageCount() const
{
    return m_layout->ReadyPages();
}

QPageLayout ReportPages::PageLayout() const
{
    return m_layout->pageLayout;
}

void ReportPages::Paint(QPainter& painter, int page) const
{
    m_layout->Paint(painter, page);
}

void ReportPages::PaintAll(QPagedPaintDevice& device)
{
    // Lays out everything first, so the page count in every footer is final before any page is
    // painted.
    m_layout->Paginate(true);
    device.setPageLayout(m_layout->pageLayout);
    QPainter painter(&device);
    // Maps layout dots to the device's units: a device at 300 dpi gets a scale of 300 / 1200 =
    // 0.25.
    const double scale = static_cast<double>(device.logicalDpiX()) / Resolution;
    painter.scale(scale, scale);
    for (int page = 0; page < PageCount(); ++page) {
        // The device already starts on a page, so newPage is called only between pages.
        if (page > 0) {
            device.newPage();
        }
        Paint(painter, page);
    }
}

namespace {

// Where the PDF goes as it is made: a file written as a whole under the program's rule for the files it writes,
// or standard output. A failure is kept, as QPdfWriter cannot pass it on, and thrown at Finish().
class PdfOutput : public QIODevice
{
public:
    explicit PdfOutput(const std::string& path)
    {
        // For standard output m_file stays empty, and writeData sends the bytes to standard output
        // instead.
        if (!IsStandardOutput(path)) {
            m_file.emplace(path);
        }
        // Opened at construction, so the PDF writer can write to it right away.
        open(QIODevice::WriteOnly);
    }

    void Finish()
    {
        close();
        // A kept failure is thrown before Commit, so the file is never committed and the file
        // already at the path is left as it was.
        if (m_failure) {
            throw FileError(*m_failure);
        }
        if (m_file) {
            m_file->Commit();
        }
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        // After the first failure every write fails, and the first message is the one that is
        // kept.
        if (m_failure) {
            return -1;
        }
        try {
            const std::string_view bytes(data, static_cast<std::size_t>(size));
            if (m_file) {
                m_file->Write(bytes);
            } else {
                WriteStandardOutput(bytes);
            }
            return size;
        } catch (const FileError& error) {
            // QPdfWriter only sees -1; the message waits here for Finish.
            m_failure = error.what();
            return -1;
        }
    }

private:
    std::optional<AtomicFileWriter> m_file;
    std::optional<std::string> m_failure;
};

} // namespace

void WriteReportPdf(FilledReport& report, const QString& pdfPath)
{
    // Counts and lays out the whole report before the output is opened, so an error while counting
    // the report throws before any file is touched.
    ReportPages pages(report);
    try {
        PdfOutput output(pdfPath.toStdString());
        {
            // The writer lives in an inner scope, so it is gone before Finish closes and commits
            // the output.
            QPdfWriter writer(&output);
            writer.setTitle(QString::fromStdString(report.Title()));
            writer.setCreator("Gebruikersbeheer");
            writer.setResolution(ReportPages::Resolution);
            pages.PaintAll(writer);
        }
        output.Finish();
    } catch (const FileError& error) {
        // Write failures from the output reach the caller as a ReportError carrying the file
        // error's message.
        throw ReportError(ReportError::BadQuery, error.what());
    }
}

} // namespace gb
