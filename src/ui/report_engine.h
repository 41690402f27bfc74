#pragma once

#include "report/report_pages.h"

#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QDate;
class QTimer;

namespace gb {

class MessageBoxes;
class PrinterCheck;

class ReportPageView;

// The on-screen report window: the pages, painted as they come into view, and buttons to print them and to save
// them as PDF.
class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    explicit ReportPreview(std::unique_ptr<FilledReport> report);
    ~ReportPreview() override;

    // The pages laid out so far; all of them once the report has been counted.
    int PageCount() const { return m_pages->PageCount(); }
    bool Complete() const { return m_pages->Complete(); }

    // The rows counted between two events of the window.
    static constexpr std::size_t CountSlice = 8192;

private:
    void SaveAsPdf();
    void Print();
    void CountMore(std::size_t rows);

    std::unique_ptr<FilledReport> m_report;
    std::unique_ptr<ReportPages> m_pages;
    ReportPageView* m_view = nullptr;
    QTimer* m_counting = nullptr;
};

// Runs report definitions against a database, set up as properties the way the windows use it: report file,
// data file 0, destination, then the action that runs it. Destination 0 is the report window, 1 the default
// printer. A failure throws ReportError; number 20526 means that no printer is installed.
class ReportEngine
{
public:
    explicit ReportEngine(PrinterCheck& printers)
        : m_printers(printers)
    { }

    void ReportFileName(const QString& path) { m_reportFile = path; }
    void DataFiles(int index, const QString& path);
    void Destination(int destination) { m_destination = destination; }
    // The window over which the report window opens, centred.
    void WindowParent(QWidget* window) { m_windowParent = window; }
    // 1 runs the report; other actions do nothing.
    void Action(int action);

    // The report window opened by the last run, while it is open.
    ReportPreview* Preview() const { return m_preview; }

private:
    PrinterCheck& m_printers;
    QString m_reportFile;
    QString m_dataFile;
    int m_destination = 0;
    QPointer<QWidget> m_windowParent;
    QPointer<ReportPreview> m_preview;
};

// Where "Opslaan als PDF" proposes to save a report: the operator's documents folder, and the report's title
// with the date, for example "Gebruikersstatistieken 2026-12-12.pdf".
QString SuggestedPdfPath(const QString& title, const QDate& date);

// Sizes a top-level window to fit the screen of `over` and centres it on `over` (or on the screen).
void PlaceOver(QWidget* window, const QWidget* over);

// Runs a report to the screen with the error handling of the print buttons: no printer gives
// "Er is geen printer geinstalleerd"; any other failure is dropped.
void RunReportOnScreen(ReportEngine& engine, MessageBoxes& messages, QWidget* parent, const QString& reportFile,
                       const QString& dataFile);

} // namespace gb
