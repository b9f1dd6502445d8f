/*
 * Runs print jobs by writing a PDF, either to the file the user chose or to a spool file handed to
 * a print queue through the lp command. DoBeginDoc opens the output and lends the job's painter to
 * the canvas, DoNewPage adds pages, and DoEndDoc finishes the document and commits or hands it
 * over. Page size and resolution come from a cached geometry, read afresh when a job begins. The
 * painter belongs to the job, so the canvas must lose it before the job is freed, on success,
 * failure and abort alike.
 */
#include "framework/qt/QtPrinter.h"

#include "framework/qt/PrinterCanvas.h"
#include "framework/qt/QtApplication.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <cstdlib>
#include <unistd.h>

namespace kx::fw {

namespace {

constexpr int kPdfPixelsPerInch = 600;
// Taken from each side of the page: 0.25 inch is 150 pixels at 600 per inch.
constexpr double kPdfMarginInches = 0.25;
// How long the print service's command may take to take a job over.
constexpr int kHandOverMilliseconds = 60000;

QPageLayout::Orientation ToQt(PrinterOrientation orientation) {
    return orientation == PrinterOrientation::poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

} // namespace

// What one job holds open. Either target or the spool members are in use, depending on the chosen
// entry; file, writer and painter are stacked on whichever descriptor that gives.
struct QtPrinter::Job {
    platform::AtomicFile target; // the PDF entry's output
    std::string spoolPath;       // a queue's job until it is handed over
    int spoolFd = -1;
    QFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;

    ~Job() {
        // Torn down from the top: the painter draws on the writer and the writer writes to the
        // file, so each must finish while the one below still exists.
        if (painter.isActive()) {
            painter.end();
        }
        writer.reset();
        file.close();
        // The file was opened without ownership of its descriptor, so closing it leaves the spool
        // descriptor open.
        if (spoolFd >= 0) {
            ::close(spoolFd);
        }
        if (!spoolPath.empty()) {
            ::unlink(spoolPath.c_str());
        }
        // An output not committed is abandoned by the AtomicFile itself.
    }
};

QtPrinter::QtPrinter() : canvas_(std::make_unique<PrinterCanvas>()) {}

QtPrinter::~QtPrinter() {
    canvas_->SetPainter(nullptr);
    job_.reset();
}

StringList QtPrinter::ReadPrinters() {
    qt::EnsureApplication();
    StringList list;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) {
        list.Add(qt::FromQString(name));
    }
    // The PDF entry must stay last, because OnPdfEntry and DefaultPrinterIndex know it by its
    // position and not by its name.
    list.Add(kPdfPrinterName);
    return list;
}

int QtPrinter::DefaultPrinterIndex(const StringList& printers) const {
    // The PDF entry, always last: the program never starts on the print service's default queue.
    return printers.Count() - 1;
}

bool QtPrinter::OnPdfEntry() {
    return PrinterIndex() == Printers().Count() - 1;
}

std::string QtPrinter::QueueName() {
    return Printers().Strings(PrinterIndex());
}

// Works out the page once and keeps it until geometry_ is reset. The PDF entry's A4 layout is
// filled in first and remains the answer when the queue is unknown or reports no usable
// resolution.
const QtPrinter::Geometry& QtPrinter::CurrentGeometry() {
    if (geometry_) {
        return *geometry_;
    }
    qt::EnsureApplication();
    Geometry g;
    const QMarginsF pdfMargins(kPdfMarginInches, kPdfMarginInches, kPdfMarginInches, kPdfMarginInches);
    g.layout = QPageLayout(QPageSize(QPageSize::A4), ToQt(Orientation()), pdfMargins, QPageLayout::Inch);
    g.pixelsPerInch = kPdfPixelsPerInch;
    if (!OnPdfEntry()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(qt::ToQString(QueueName()));
        if (!info.isNull()) {
            // Made only to ask for the queue's layout and resolution; jobs are painted through
            // QPdfWriter.
            QPrinter printer(info, QPrinter::HighResolution);
            const QPageSize size = info.defaultPageSize();
            printer.setPageSize(size.isValid() ? size : QPageSize(QPageSize::A4));
            printer.setPageOrientation(ToQt(Orientation()));
            if (printer.resolution() > 0) {
                g.layout = printer.pageLayout();
                g.pixelsPerInch = printer.resolution();
            }
        }
    }
    // The page is the printable area inside the margins, not the sheet, so canvas position 0,0 is
    // the inner corner of the margins.
    const QRect paint = g.layout.paintRectPixels(g.pixelsPerInch);
    g.page = {paint.width(), paint.height()};
    geometry_ = g;
    return *geometry_;
}

int QtPrinter::PageWidth() {
    return CurrentGeometry().page.Width;
}

int QtPrinter::PageHeight() {
    return CurrentGeometry().page.Height;
}

int QtPrinter::PixelsPerInch() {
    return CurrentGeometry().pixelsPerInch;
}

Canvas& QtPrinter::GetCanvas() {
    // Outside a job the canvas follows the chosen printer, so that text can be measured
    // beforehand. During a job the page is left alone, because SetPage would reset the origin,
    // clip and saved states in the middle of drawing.
    if (!job_) {
        const Geometry& g = CurrentGeometry();
        canvas_->SetPage(g.page, g.pixelsPerInch);
    }
    return *canvas_;
}

// Gives up the job and throws, so callers do not continue after it. They pass a finished string,
// which may therefore quote the error text of the job being freed here.
void QtPrinter::Fail(const std::string& message) {
    canvas_->SetPainter(nullptr);
    job_.reset();
    throw EPrinter(message);
}

void QtPrinter::DoBeginDoc() {
    qt::EnsureApplication();
    const bool pdf = OnPdfEntry();
    const std::string queue = pdf ? std::string() : QueueName();
    // Checked before a job exists, so a plain throw is enough. Without it CurrentGeometry would
    // quietly fall back to the PDF layout.
    if (!pdf && QPrinterInfo::printerInfo(qt::ToQString(queue)).isNull()) {
        throw EPrinter("Printer \"" + queue + "\" is not available: the print service no longer lists it");
    }
    geometry_.reset();
    const Geometry g = CurrentGeometry();
    job_ = std::make_unique<Job>();
    int fd = -1;
    if (pdf) {
        if (OutputPath().empty()) {
            Fail(std::string("Printer \"") + kPdfPrinterName + "\" has no output file to print to");
        }
        if (!job_->target.Begin(OutputPath())) {
            Fail("Cannot print to " + job_->target.LastErrorText());
        }
        fd = job_->target.Descriptor();
    } else {
        std::string pattern = qt::FromQString(QDir::tempPath()) + "/kestralogix-print-XXXXXX";
        // mkstemp writes the chosen name into pattern, so the path is stored only afterwards.
        // After a failure it stays empty and the job has nothing to remove.
        job_->spoolFd = ::mkstemp(pattern.data());
        if (job_->spoolFd < 0) {
            Fail("Printer \"" + queue + "\" cannot start: no spool file can be made in " +
                 qt::FromQString(QDir::tempPath()));
        }
        job_->spoolPath = pattern;
        fd = job_->spoolFd;
    }
    // The descriptor remains with the AtomicFile or the job: both still need it after the file is
    // closed, to commit or to sync.
    if (!job_->file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        Fail("Printer \"" + (pdf ? std::string(kPdfPrinterName) : queue) +
             "\" cannot start: its output cannot be opened");
    }
    job_->writer = std::make_unique<QPdfWriter>(&job_->file);
    // Resolution and layout are set before the painter begins, since beginning opens the first
    // page with them. The canvas gets the same geometry below, so its pixels are the writer's
    // units.
    job_->writer->setResolution(g.pixelsPerInch);
    job_->writer->setPageLayout(g.layout);
    job_->writer->setTitle(qt::ToQString(Title()));
    job_->writer->setCreator(QStringLiteral("Kestralogix"));
    if (!job_->painter.begin(job_->writer.get())) {
        Fail("Printer \"" + (pdf ? std::string(kPdfPrinterName) : queue) + "\" cannot start painting a page");
    }
    canvas_->SetPage(g.page, g.pixelsPerInch);
    canvas_->SetPainter(&job_->painter);
}

std::string QtPrinter::JobOutput() {
    return OnPdfEntry() ? "\"" + OutputPath() + "\"" : "the spool file of \"" + QueueName() + "\"";
}

void QtPrinter::CheckOutput(const std::string& when) {
    if (job_->file.error() != QFileDevice::NoError) {
        Fail("Printing failed " + when + ": " + JobOutput() + " cannot be written (" +
             qt::FromQString(job_->file.errorString()) + ")");
    }
}

void QtPrinter::DoNewPage() {
    // A page that cannot start is mostly an output that cannot be written: that reason comes first.
    const bool started = job_->writer->newPage();
    CheckOutput("at a new page");
    if (!started) {
        Fail("Printing failed at a new page: " + JobOutput() + " cannot take another page");
    }
}

void QtPrinter::DoEndDoc() {
    canvas_->SetPainter(nullptr);
    // Ending the painter completes the PDF, so it precedes the flush. The output is then checked
    // before closing, because QFile's close ignores errors of its own flush.
    job_->painter.end();
    job_->file.flush();
    CheckOutput("at the end");
    job_->file.close();
    job_->writer.reset();
    if (OnPdfEntry()) {
        // The output takes its final place only here; a job dropped earlier leaves it uncommitted.
        if (!job_->target.Commit()) {
            Fail("The PDF file was not written: " + job_->target.LastErrorText());
        }
        job_.reset();
        return;
    }
    const std::string queue = QueueName();
    // Brings out write errors that the system reports late, before lp reads the file by its path.
    if (::fsync(job_->spoolFd) != 0) {
        Fail("Printer \"" + queue + "\": the spool file cannot be written");
    }
    QProcess lp;
    // The arguments reach lp without a shell, so spaces and quotes in queue names or titles need
    // no escaping. The "--" ends the options ahead of the path.
    QStringList arguments{QStringLiteral("-d"), qt::ToQString(queue)};
    if (!Title().empty()) {
        arguments << QStringLiteral("-t") << qt::ToQString(Title());
    }
    arguments << QStringLiteral("--") << qt::ToQString(job_->spoolPath);
    lp.start(QStringLiteral("lp"), arguments);
    if (!lp.waitForStarted()) {
        Fail("Printer \"" + queue + "\" did not get the job: the print command \"lp\" cannot be run");
    }
    // Blocks the caller for up to 60 seconds. After a kill the second wait lets the process end
    // before QProcess is destroyed.
    if (!lp.waitForFinished(kHandOverMilliseconds)) {
        lp.kill();
        lp.waitForFinished();
        Fail("Printer \"" + queue + "\" did not take the job in time");
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        Fail("Printer \"" + queue + "\" did not take the job: " +
             qt::FromQString(QString::fromLocal8Bit(lp.readAllStandardError()).trimmed()));
    }
    // Also deletes the spool file, which is why it waits until lp has finished successfully.
    job_.reset();
}

void QtPrinter::DoAbort() {
    canvas_->SetPainter(nullptr);
    job_.reset();
}

std::unique_ptr<Printer> MakeSystemPrinter() {
    return std::make_unique<QtPrinter>();
}

} // namespace kx::fw
