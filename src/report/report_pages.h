#pragma once

#include "report/report_definition.h"

#include <QPageLayout>
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace gb {

// The pages of a filled report, laid out once on the metrics of a page at 1200 dots per inch, so that the
// screen, a printer and a PDF show the same pages and agree on "Pagina n van m". Only where each page starts is
// kept: a page's lines are read from the report when the page is painted.
class ReportPages
{
public:
    static constexpr int Resolution = 1200;

    // Lays out every page, counting the report to its end.
    explicit ReportPages(FilledReport& report);
    // Lays out the first page only, counting no more of the report than that page needs; CountMore lays out the
    // rest as the report is counted. Until it is complete, a page's footer says "Pagina n van ...".
    struct FirstPage
    {
    };
    ReportPages(FilledReport& report, FirstPage);
    ~ReportPages();
    ReportPages(const ReportPages&) = delete;
    ReportPages& operator=(const ReportPages&) = delete;

    // The rows counted at a time while the first page is laid out.
    static constexpr std::size_t FirstRows = 64;

    // Counts up to `rows` more rows of the report and lays out what they complete; true once every page is laid out.
    bool CountMore(std::size_t rows);
    bool Complete() const;
    // The pages laid out for good (all of them once Complete).
    int PageCount() const;
    QPageLayout PageLayout() const;
    // Paints a page with `painter`, whose origin is the top left corner of the page's printable area and whose
    // unit is a dot at Resolution.
    void Paint(QPainter& painter, int page) const;
    // Paints every page on `device` (a printer or a PDF writer), one after the other, once all are laid out.
    void PaintAll(QPagedPaintDevice& device);

private:
    struct Layout;
    std::unique_ptr<Layout> m_layout;
};

// Writes a filled report to a PDF file, a page at a time, into a temporary file that replaces `pdfPath` only
// once it is complete, under the rule of WriteTarget for links and what the path ends at; "-" and "/dev/stdout"
// write it to standard output. Throws ReportError naming the file when it cannot be written; an earlier file is
// then left as it was.
void WriteReportPdf(FilledReport& report, const QString& pdfPath);

} // namespace gb
