#pragma once
// Documents for the reader's benchmarks: the real manuals of Debian's documentation packages
// when they are installed (scripts/install-deps.sh installs them), else a generated document
// that looks like one (text in several fonts, a picture on every fourth page, headings), and the
// resident memory of the process.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <unistd.h>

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
// font, and a picture (a photograph-like gradient with noise) on every fourth page.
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
    QImage picture(480, 300, QImage::Format_RGB32);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        painter.setFont(heading);
        painter.drawText(60, 70, QStringLiteral("%1.%2 Eigenvalues and the reader").arg(i / 20 + 1).arg(i % 20 + 1));
        int y = 110;
        if (i % 4 == 1) {
            QPainter p(&picture);
            QLinearGradient gradient(0, 0, 480, 300);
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
                                    : QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog, "
                                                     "and the matrix has an eigenvalue near %3.")
                                          .arg(line + 1)
                                          .arg(i + 1)
                                          .arg(line * 0.37 + i));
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

}  // namespace readerbench
