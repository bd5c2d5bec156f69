#pragma once
// Hand-made PDF documents for the benchmarks, written piece by piece (never whole in memory).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Writes a PDF document object by object: offsets kept for the cross-reference table.
class TPdfWriter {
public:
    explicit TPdfWriter(const std::filesystem::path& file) : out_(file, std::ios::binary) { Put("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"); }
    void Object(long number, const std::string& body) {
        offsets_.emplace_back(number, at_);
        Put(std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
    }
    // A stream of `size` bytes made by `fill` (called with a piece to fill, a megabyte at most).
    void Stream(long number, const std::string& dict, std::size_t size,
                const std::function<void(std::string&)>& fill) {
        offsets_.emplace_back(number, at_);
        Put(std::to_string(number) + " 0 obj\n<< " + dict + " /Length " + std::to_string(size) + " >>\nstream\n");
        std::string piece;
        for (std::size_t done = 0; done < size; done += piece.size()) {
            piece.resize(std::min<std::size_t>(size - done, 1u << 20));
            fill(piece);
            Put(piece);
        }
        Put("\nendstream\nendobj\n");
    }
    // The cross-reference table in one subsection per object (numbers may be far apart).
    void End(const std::string& trailer) {
        const std::size_t start = at_;
        long size = 0;
        std::string text = "xref\n0 1\n0000000000 65535 f \n";
        for (const auto& [number, offset] : offsets_) {
            char line[64];
            std::snprintf(line, sizeof line, "%ld 1\n%010zu 00000 n \n", number, offset);
            text += line;
            size = std::max(size, number + 1);
        }
        Put(text + "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" +
            std::to_string(start) + "\n%%EOF\n");
    }

private:
    void Put(const std::string& text) {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        at_ += text.size();
    }
    std::ofstream out_;
    std::size_t at_ = 0;
    std::vector<std::pair<long, std::size_t>> offsets_;
};

inline void OnePage(TPdfWriter& pdf, const std::string& catalog, const std::string& font) {
    const std::string content = "BT /F1 24 Tf 72 700 Td (Secured by the benchmark) Tj ET";
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R" + catalog + " >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + font +
                      " >> >> /Contents 4 0 R >>");
    pdf.Stream(4, "", content.size(), [&](std::string& piece) { piece = content; });
}

inline std::string Font() { return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"; }

// One page and an embedded file of `bytes` incompressible bytes.
inline void MakeEmbedded(const std::filesystem::path& file, std::size_t bytes) {
    TPdfWriter pdf(file);
    OnePage(pdf, " /Names << /EmbeddedFiles << /Names [(film.bin) 6 0 R] >> >>", "5 0 R");
    pdf.Object(5, Font());
    pdf.Object(6, "<< /Type /Filespec /F (film.bin) /UF (film.bin) /EF << /F 7 0 R >> >>");
    std::mt19937_64 random(7);
    pdf.Stream(7, "/Type /EmbeddedFile /Params << /Size " + std::to_string(bytes) + " >>", bytes,
               [&](std::string& piece) {
                   for (char& c : piece) c = static_cast<char>(random());
               });
    pdf.End("/Root 1 0 R");
}

}  // namespace bench
