// Benchmark of PDF securing (TPDFMaker::EncryptPDF) on documents that test its memory and its
// tables, each secured in a process of its own so that its peak memory is its own:
//   embedded    one page and an embedded file of --embedded-mb megabytes (incompressible)
//   sparse-5m   one page and an unused object numbered 5,000,000
//   sparse-2g   one page whose font is object 1,999,999,999
// Prints, per document, wall time, processor time (user and system) and peak memory of the
// securing process, and the check of the copy: it opens with the user password, is encrypted,
// has the source's pages, and its embedded file decodes to the source's bytes (SHA-256).
//
// Usage: bench_pdf_securing [--embedded-mb MB] [--keep DIR]
//   --embedded-mb  size of the embedded file (default 150)
//   --keep         work in DIR and leave it (default: a new folder under $TMPDIR, removed afterwards)
// Goals: peak memory at most 150 MB with a 150 MB embedded file; each sparse document in under a
// second and 50 MB.

#include <openssl/evp.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchPdfDocuments.h"
#include "bench/BenchSupport.h"
#include "engine/PDFMaker.h"

using namespace bench;

namespace {

const char kUser[] = "bench-user";
const char kOwner[] = "bench-owner";

void MakeSparse(const fs::path& file, long far, bool used) {
    TPdfWriter pdf(file);
    OnePage(pdf, "", used ? std::to_string(far) + " 0 R" : "5 0 R");
    pdf.Object(used ? far : 5, Font());
    if (!used) pdf.Object(far, "(far away)");
    pdf.End("/Root 1 0 R");
}

// SHA-256 of a stream's decoded bytes, taken in pieces.
class TDigest final : public Pipeline {
public:
    TDigest() : Pipeline("digest", nullptr), ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr);
    }
    void write(unsigned char const* data, size_t len) override { EVP_DigestUpdate(ctx_.get(), data, len); }
    void finish() override {}
    std::string Hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(ctx_.get(), digest, &size);
        std::string text;
        for (unsigned int i = 0; i < size; ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", digest[i]);
            text += two;
        }
        return text;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// Pages and the embedded files' digests of a document as the library reads it; empty when it
// cannot be read.
std::string Summary(const fs::path& file, const char* password, bool mustBeEncrypted) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(file.c_str(), password);
        if (mustBeEncrypted && !pdf.isEncrypted()) return {};
        std::string text = std::to_string(pdf.getAllPages().size()) + " page(s)";
        QPDFObjectHandle names = pdf.getRoot().getKey("/Names").getKey("/EmbeddedFiles").getKey("/Names");
        if (names.isArray())
            for (int i = 1; i < names.getArrayNItems(); i += 2) {
                TDigest digest;
                names.getArrayItem(i).getKey("/EF").getKey("/F").pipeStreamData(&digest, 0, qpdf_dl_all);
                text += ", embedded file " + digest.Hex().substr(0, 16);
            }
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

// The securing process: one document, exit code EncryptPDF's result.
int SecureOne(const std::string& source, const std::string& target) {
    TPDFMaker maker(source);
    maker.TargetFile = target;
    maker.UserPassword = kUser;
    maker.OwnerPassword = kOwner;
    maker.AllowPrinting = true;
    return maker.EncryptPDF();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--secure-one") return SecureOne(argv[2], argv[3]);
    double embeddedMB = 150;
    std::optional<fs::path> keep;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--embedded-mb" && i + 1 < argc) embeddedMB = std::atof(argv[++i]);
        else if (arg == "--keep" && i + 1 < argc) keep = fs::absolute(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_pdf_securing [--embedded-mb MB] [--keep DIR]\n");
            return 2;
        }
    }
    std::optional<TempFolder> temp;
    fs::path root;
    if (keep) {
        root = *keep;
        fs::create_directories(root);
    } else {
        temp.emplace("bench_pdf_securing");
        root = temp->path;
    }

    struct TDocument {
        std::string name;
        double goalSeconds;  // 0: none
        double goalMB;
    };
    const std::vector<TDocument> documents = {{"embedded", 0, 150}, {"sparse-5m", 1, 50}, {"sparse-2g", 1, 50}};
    MakeEmbedded(root / "embedded.pdf", static_cast<std::size_t>(embeddedMB * (1 << 20)));
    MakeSparse(root / "sparse-5m.pdf", 5000000, false);
    MakeSparse(root / "sparse-2g.pdf", 1999999999, true);

    bool allPassed = true;
    std::printf("%-10s %9s %9s %9s %10s  %s\n", "document", "size MB", "wall s", "cpu s", "peak MB", "check");
    for (const TDocument& d : documents) {
        const fs::path source = root / (d.name + ".pdf");
        const fs::path copy = root / (d.name + "-secured.pdf");
        const ProcessFigures f = RunMeasured({argv[0], "--secure-one", source.string(), copy.string()});
        const std::string before = Summary(source, "", false);
        const std::string after = f.exitCode == 0 ? Summary(copy, kUser, true) : std::string();
        const bool same = !after.empty() && after == before;
        const double peakMB = f.peakKiB / 1024.0;
        const bool withinGoals = peakMB <= d.goalMB && (d.goalSeconds == 0 || f.seconds < d.goalSeconds);
        allPassed = allPassed && same && withinGoals;
        std::printf("%-10s %9.1f %9.2f %9.2f %10.1f  %s (goal: %s%.0f MB)\n", d.name.c_str(),
                    static_cast<double>(fs::file_size(source)) / (1 << 20), f.seconds, f.cpuSeconds, peakMB,
                    same ? ("same as its source: " + after).c_str()
                         : ("FAILED (exit " + std::to_string(f.exitCode) + "): " + after + " against " + before).c_str(),
                    d.goalSeconds ? "< 1 s, " : "", d.goalMB);
        std::fflush(stdout);
        fs::remove(copy);
    }
    return allPassed ? 0 : 1;
}
