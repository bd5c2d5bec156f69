#pragma once
// Documents and processes for the reader's benchmarks: the real manuals of Debian's
// documentation packages when they are installed (scripts/install-deps.sh installs them), else a
// generated document that looks like one (text in several fonts, a picture on every fourth page,
// headings); documents secured and stored in a data file as the publisher does it; the reader
// started as the player starts it, in a private environment, under a window manager, driven by
// real keys (xdotool) and watched from outside (its memory, processor time and log).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"

namespace readerbench {

namespace fs = std::filesystem;

// The GNU Octave manual: 1,158 pages of text, formulas and figures, 4.7 MB.
inline const char* const kManual = "/usr/share/doc/octave/octave.pdf";
// The LilyPond notation reference: 930 pages of music examples, 29 MB.
inline const char* const kScore = "/usr/share/doc/lilypond/html/Documentation/notation.pdf";

// Resident memory of the process now, in MB.
inline double ResidentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A manual-like document of `pages` pages: chapter headings, body text in a serif and a mono
// font, and a picture (a photograph-like gradient with noise) on every fourth page: some 6 KB a
// page, near the installed manuals. The word "the" stands some 25 times on a page (in the
// heading and in three body lines of four), as in an English reference.
inline void WriteManualLike(const fs::path& file, int pages) {
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont heading(QStringLiteral("DejaVu Sans"), 18, QFont::Bold);
    QFont body(QStringLiteral("DejaVu Serif"), 10);
    QFont code(QStringLiteral("DejaVu Sans Mono"), 9);
    std::mt19937 random(7);
    QImage picture(240, 150, QImage::Format_RGB32);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        painter.setFont(heading);
        painter.drawText(60, 70, QStringLiteral("%1.%2 Eigenvalues and the reader").arg(i / 20 + 1).arg(i % 20 + 1));
        int y = 110;
        if (i % 4 == 1) {
            QPainter p(&picture);
            QLinearGradient gradient(0, 0, 240, 150);
            gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 120, 230));
            gradient.setColorAt(1, QColor::fromHsv((i * 53) % 360, 200, 90));
            p.fillRect(picture.rect(), gradient);
            p.end();
            for (int py = 0; py < picture.height(); py += 2)
                for (int px = 0; px < picture.width(); px += 2) {
                    const QRgb c = picture.pixel(px, py);
                    const int n = static_cast<int>(random() % 40) - 20;
                    picture.setPixel(px, py, qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                                                  std::clamp(qBlue(c) + n, 0, 255)));
                }
            painter.drawImage(QRectF(60, y, 470, 294), picture);
            y += 310;
        }
        for (int line = 0; y < 790; ++line, y += 15) {
            const bool isCode = line % 9 == 4 || line % 9 == 5;
            painter.setFont(isCode ? code : body);
            painter.drawText(isCode ? 80 : 60, y,
                             isCode ? QStringLiteral("  [v, lambda] = eig (A * %1, B);  %% line %2").arg(line).arg(i + 1)
                                    : QStringLiteral("Line %1 of page %2: %4 quick brown fox jumps over a lazy dog, "
                                                     "and a matrix has an eigenvalue near %3.")
                                          .arg(line + 1)
                                          .arg(i + 1)
                                          .arg(line * 0.37 + i)
                                          .arg(line % 4 == 0 ? QStringLiteral("a") : QStringLiteral("the")));
        }
        painter.drawRect(60, 805, 470, 1);
    }
}

// The manual to use: the given file, else the installed Octave manual, else a generated one in
// `folder` (with a note on standard error).
inline fs::path ManualOrGenerated(const char* given, const fs::path& folder, int pages = 1000) {
    if (given && *given) return given;
    if (fs::exists(kManual)) return kManual;
    std::fprintf(stderr, "note: %s is not installed (octave-doc), a generated document of %d pages is used\n", kManual,
                 pages);
    const fs::path file = folder / "manual.pdf";
    WriteManualLike(file, pages);
    return file;
}

inline std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The R reference manual: 2,415 pages of text with many links.
inline const char* const kRManual = "/usr/share/R/doc/manual/refman.pdf";

// A generated manual-like reference of 3,000 pages (some 70,000 hits of "the"), in `folder`.
inline fs::path GeneratedReference(const fs::path& folder) {
    const fs::path file = folder / "reference.pdf";
    WriteManualLike(file, 3000);
    return file;
}

// A reference of some 3,000 pages: the R reference manual followed by the first `octavePages`
// pages of the Octave manual, joined by qpdf as they are (fonts, links, pictures). Without them a
// generated manual-like document of 3,000 pages. Written into `folder`.
inline fs::path LongManual(const fs::path& folder, int octavePages = 600) {
    const fs::path file = folder / "reference.pdf";
    if (fs::exists(kRManual) && fs::exists(kManual)) {
        if (bench::Run({"qpdf", "--empty", "--pages", kRManual, kManual, "1-" + std::to_string(octavePages), "--",
                        file.string()}) == 0)
            return file;
        std::fprintf(stderr, "note: qpdf could not join the manuals\n");
    } else {
        std::fprintf(stderr, "note: %s or %s is not installed (r-doc-pdf, octave-doc), a generated document is used\n",
                     kRManual, kManual);
    }
    return GeneratedReference(folder);
}

// The project's passwords and the entry a benchmark's data file holds its document under.
inline const char* const kOwnerPassword = "Owner-Pw-2024";
inline const char* const kUserPassword = "User-Pw-2024";
inline const char* const kEntry = "manual.pdf";

// The document secured as the publisher secures it (AES-256, the project's passwords), by the
// qpdf tool, so the benchmarks need no PDF library besides the reader's.
inline bool SecureLikeThePublisher(const fs::path& source, const fs::path& target) {
    return bench::Run({"qpdf", "--encrypt", kUserPassword, kOwnerPassword, "256", "--print=none", "--modify=none", "--",
                       source.string(), target.string()}) == 0;
}

// A data file holding `bytes` as the entry kEntry, with the settings of `config` (start file,
// passwords and deployment set here), prepared for deployment as a work folder holds it.
inline bool MakeDataFile(const fs::path& file, const std::string& bytes, TQrnConfig config) {
    config.StartFile = kEntry;
    config.IsForDeployment = true;
    config.UseMoskPDFViewer = true;
    config.PDFOwnerPassword = kOwnerPassword;
    config.PDFUserPassword = kUserPassword;
    if (!CreateProjectDatabase(file.string())) return false;
    TProjectStore store;
    if (!store.Open(file.string(), TDbOpenMode::Exclusive)) return false;
    if (!store.Settings().Save(config)) return false;
    store.Files().Insert(kEntry, DbSourceFromBytes(bytes.data(), bytes.size()));
    if (!store.Close()) return false;
    return PrepareDatabaseForDeployment(file.string(), true);
}

// Runs this program again under the project's runner of a virtual X server with a window
// manager (tests/with-window-manager.sh) when there is no display, so the reader's window is
// placed and maximised as on a desktop. Returns only when there is a display.
inline void RunUnderWindowManager(int argc, char** argv, const char* screen = "1366x768") {
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
    // The source tree holds the build folder the benchmark was built in (as a rule).
    fs::path script;
    for (fs::path folder = fs::canonical("/proc/self/exe").parent_path(); script.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / "tests" / "with-window-manager.sh")) script = folder / "tests" / "with-window-manager.sh";
        if (folder == folder.root_path()) break;
    }
    if (script.empty()) {
        std::fprintf(stderr, "tests/with-window-manager.sh was not found above the program's folder\n");
        std::exit(1);
    }
    std::vector<std::string> args = {script.string(), "-s", screen, fs::canonical("/proc/self/exe").string()};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::fflush(stdout);
    execv(argp[0], argp.data());
    std::perror("execv");
    std::exit(1);
}

// A private environment for the reader: its own home, XDG folders, temporary folder and
// registry (its settings and log settings), set in this process so the reader started from it
// inherits them. The reader logs into LogFolder.
class TReaderEnvironment {
public:
    explicit TReaderEnvironment(const fs::path& root) : LogFolder(root / "log") {
        for (const char* name : {"home", "config", "data", "cache", "runtime", "tmp", "registry", "log"})
            fs::create_directories(root / name);
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        setenv("CORVANTIS_REGISTRY_DIR", (root / "registry").c_str(), 1);
    }
    // Text of every log file so far.
    std::string LogText() const {
        std::string all;
        for (const auto& entry : fs::directory_iterator(LogFolder))
            if (entry.is_regular_file()) all += ReadFile(entry.path());
        return all;
    }
    std::size_t Occurrences(const std::string& piece) const {
        const std::string text = LogText();
        std::size_t count = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
        return count;
    }

    fs::path LogFolder;
};

// The reader started as the player starts it, watched from outside: resident memory and its
// peak (which can be started afresh), processor time, and whether it works or waits.
class TReaderProcess {
public:
    TReaderProcess(const fs::path& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) envText.emplace_back(*e);
        envText.insert(envText.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> env;
        for (auto& e : envText) env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!std::getenv("BENCH_VERBOSE")) {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        started_ = bench::Clock::now();
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TReaderProcess() { Stop(); }
    TReaderProcess(const TReaderProcess&) = delete;
    TReaderProcess& operator=(const TReaderProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Alive() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    // Resident memory now and its peak since the start or the last ResetPeak, in MB.
    double ResidentMB() const { return StatusMB("VmRSS:"); }
    double PeakMB() const { return StatusMB("VmHWM:"); }
    void ResetPeak() const { std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5"; }
    // Processor time of all its threads so far.
    double ProcessorSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) ticks += std::atof(field.c_str());
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    double SecondsSinceStart() const { return bench::Seconds(started_); }
    // Waits until the process has used almost no processor time for `quiet` seconds (its work is
    // done); false when it ended or `timeout` seconds passed first.
    bool WaitIdle(double quiet = 1.0, double timeout = 300) {
        const auto until = bench::Clock::now() + std::chrono::duration<double>(timeout);
        double last = ProcessorSeconds();
        auto since = bench::Clock::now();
        while (bench::Clock::now() < until && Alive()) {
            usleep(100000);
            const double now = ProcessorSeconds();
            if (now - last > 0.02 * std::max(0.1, bench::Seconds(since))) {
                last = now;
                since = bench::Clock::now();
            } else if (bench::Seconds(since) >= quiet) {
                return true;
            }
        }
        return false;
    }
    // Ends it (SIGTERM, then SIGKILL after five seconds).
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && Alive(); ++i) usleep(100000);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    double StatusMB(const char* field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
        return 0;
    }

    pid_t pid_ = -1;
    bench::Clock::time_point started_;
};

// Runs xdotool with these arguments (keys go to the window that has the focus); its output.
inline std::string Xdo(const std::vector<std::string>& arguments) {
    std::string command = "xdotool";
    for (const std::string& a : arguments) command += " '" + a + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The reader's window (waits until it is shown), activated so keys go to it; empty when none.
inline std::string ActivateWindowOf(pid_t pid) {
    std::string window;
    for (int i = 0; i < 300 && window.empty(); ++i) {
        window = Xdo({"search", "--onlyvisible", "--pid", std::to_string(pid)});
        if (const std::size_t newline = window.find('\n'); newline != std::string::npos) window.resize(newline);
        if (window.empty()) usleep(100000);
    }
    if (!window.empty()) Xdo({"windowactivate", "--sync", window});
    return window;
}


}  // namespace readerbench
