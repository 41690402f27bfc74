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

    explicit ReportPages(FilledReport& report);
    ~ReportPages();
    ReportPages(const ReportPages&) = delete;
    ReportPages& operator=(const ReportPages&) = delete;

    int PageCount() const;
    QPageLayout PageLayout() const;
    // Paints a page with `painter`, whose origin is the top left corner of the page's printable area and whose
    // unit is a dot at Resolution.
    void Paint(QPainter& painter, int page) const;
    // Paints every page on `device` (a printer or a PDF writer), one after the other.
    void PaintAll(QPagedPaintDevice& device) const;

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
