// Benchmark of PDF securing (TPDFMaker::EncryptPDF) on documents that test its memory and its
// tables, each secured in a process of its own so that its peak memory is its own:
//   embedded    one page and an embedded file of --embedded-mb megabytes (incompressible)
//   sparse-5m   one page and an unused object numbered 5,000,000
//   sparse-2g   one page whose font is object 1,999,999,999
// Prints, per document, wall time, processor time (user and system) and peak memory of the
// securing process, and the check of the copy: it opens with the user password, is encrypted,
// has the source's pages, and its embedded file decodes to the source's bytes (SHA-256).
//
// Given a folder of PDF documents (bench/make-pdf-corpus.sh makes one), it secures every document
// below it instead, beside qpdf's own writer (qpdf --encrypt ... 256) on the same document, and
// checks each copy with qpdf (pages and embedded files, no more problems in qpdf --check than the
// source has) and with poppler (page count, text, the first page's pixels). Per document it
// prints the whole securing as a process (wall time, processor time, peak resident memory), the
// processor time of its steps measured on their own (the streamed writer, the record of the source
// the check takes as the writer reads it, the check reading the copy; "ck MB": the heap the check
// held at most), and qpdf's writer as a process; at the end the processor time of each, summed.
//
//   bench_pdf_securing --steps SOURCE COPY [FIGURES]   the steps of one document alone
// Usage: bench_pdf_securing [--embedded-mb MB] [--keep DIR] [PDF-FOLDER]
//   --embedded-mb  size of the embedded file (default 150)
//   --keep         work in DIR and leave it (default: a new folder under $TMPDIR, removed afterwards)
// Goals: peak memory at most 150 MB with a 150 MB embedded file; each sparse document in under a
// second and 50 MB; on a folder, every copy the same as its source.

#include <openssl/evp.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/Pl_StdioFile.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchPdfDocuments.h"
#include "bench/BenchSupport.h"
#include "engine/PDFCopyCheck.h"
#include "engine/PDFMaker.h"
#include "engine/PDFStreamedCopy.h"
#include "platform/ZyMemoryMeter.h"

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

// Processor time of this process so far (user and system), in seconds.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One step of the securing, measured in this process: wall time, processor time, and the most
// heap memory it held at once (what the securing's memory budget counts).
struct TStep {
    double seconds = 0, cpuSeconds = 0, heapMB = 0;
    bool ok = false;
};

template <typename Work>
TStep Measure(Work&& work) {
    TStep step;
    TMemoryMeter meter;
    const auto started = Clock::now();
    const double cpu = ProcessorSeconds();
    {
        TMemoryMeterScope measured(meter);
        step.ok = work();
    }
    step.cpuSeconds = ProcessorSeconds() - cpu;
    step.seconds = Seconds(started);
    step.heapMB = static_cast<double>(meter.Peak()) / (1 << 20);
    return step;
}

void SetEncryption(QPDFWriter& writer) {
    writer.setR6EncryptionParameters(kUser, kOwner, true, false, false, false, false, false, qpdf_r3p_full, true);
}

// The streamed writer (reading the source included), with the check's record of the source taken
// as it goes when `record` is given; true when it wrote the copy.
bool Write(const std::string& source, const std::string& target, std::unique_ptr<TPdfSourceRecord>* record) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(source.c_str());
        FILE* file = std::fopen(target.c_str(), "wb");
        if (!file) return false;
        Pl_StdioFile out("copy", file);
        TPdfObjectReading reading;
        if (record) {
            *record = std::make_unique<TPdfSourceRecord>(pdf);
            reading = [record](const QPDFObjGen& og, QPDFObjectHandle& object) { (*record)->Record(og, object); };
        }
        WriteStreamedSecuredCopy(pdf, SetEncryption, kUser, "bench", out, {}, reading);
        std::fclose(file);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

// The steps of securing one document as the engine takes them, each measured on its own: the
// writer alone, the writer taking the check's record, the check of the copy (reading the copy
// only). Prints one line (to `figures` when given): seconds, processor seconds and heap MB of
// each; exit 0 when the check found the copy equal.
int Steps(const std::string& source, const std::string& copy, const char* figures) {
    Write(source, copy, nullptr);  // the encryption made once, as in a save of many documents
    const TStep writer = Measure([&] { return Write(source, copy, nullptr); });
    std::unique_ptr<TPdfSourceRecord> record;
    const TStep recorded = Measure([&] { return Write(source, copy, &record); });
    std::string difference = "not written";
    const TStep check = Measure([&] {
        if (!record) return false;
        difference = CheckSecuredCopy(*record, source, copy, kUser, std::nullopt).Difference;
        return difference.empty();
    });
    FILE* to = figures ? std::fopen(figures, "w") : stdout;
    if (!to) return 2;
    std::fprintf(to, "%.3f %.3f %.1f %.3f %.3f %.1f %.3f %.3f %.1f\n", writer.seconds, writer.cpuSeconds,
                 writer.heapMB, recorded.seconds, recorded.cpuSeconds, recorded.heapMB, check.seconds,
                 check.cpuSeconds, check.heapMB);
    if (figures) std::fclose(to);
    if (!check.ok) std::fprintf(stderr, "%s\n", difference.c_str());
    return writer.ok && recorded.ok && check.ok ? 0 : 1;
}

// qpdf --check's verdict: 0 clean, 3 warnings, 2 errors; a larger number is worse.
int CheckGrade(const fs::path& file, const std::string& password) {
    std::vector<std::string> argv = {"qpdf", "--check", file.string()};
    if (!password.empty()) argv.insert(argv.begin() + 1, "--password=" + password);
    const int code = Run(argv);
    return code == 0 ? 0 : code == 3 ? 1 : 2;
}

// What poppler shows of a document: page count line, text and first page (grey, 30 dpi), as
// files below `scratch` named by `tag`.
std::string Poppler(const fs::path& file, const std::string& password, const fs::path& scratch,
                    const std::string& tag) {
    std::vector<std::string> pw;
    if (!password.empty()) pw = {"-upw", password};
    const auto with = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin() + 1, pw.begin(), pw.end());
        return argv;
    };
    const fs::path text = scratch / (tag + ".txt");
    const fs::path picture = scratch / tag;
    Run(with({"pdftotext", "-layout", file.string(), text.string()}));
    Run(with({"pdftoppm", "-singlefile", "-r", "30", "-gray", "-f", "1", "-l", "1", file.string(), picture.string()}));
    const auto read = [](const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string summary = read(text) + "\n--picture--\n" + read(picture.string() + ".pgm");
    fs::remove(text);
    fs::remove(picture.string() + ".pgm");
    return summary;
}

// Every PDF document below `folder`, secured by us and by qpdf's writer; returns whether every
// copy is its source.
bool SecureFolder(const std::string& self, const fs::path& folder, const fs::path& root) {
    std::vector<fs::path> sources;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf") sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    std::printf("%-44s %7s | %6s %6s %7s | %6s %6s %6s %6s | %6s %6s %7s  %s\n", "document", "size MB", "wall s",
                "cpu s", "peak MB", "write", "record", "check", "ck MB", "qpdf s", "cpu s", "qpdf MB", "copy");
    const fs::path copy = root / "copy.pdf";
    const fs::path theirs = root / "qpdf.pdf";
    std::vector<double> ratios;
    long mostKiB = 0, theirMostKiB = 0;
    // Processor seconds summed over the documents: the whole securing, its steps, qpdf's writer.
    double ourCpu = 0, writerCpu = 0, recordCpu = 0, checkCpu = 0, theirCpu = 0;
    const fs::path stepsFile = root / "steps.txt";
    int same = 0;
    std::map<std::string, int> differences;
    for (const fs::path& source : sources) {
        const ProcessFigures ours = RunMeasured({self, "--secure-one", source.string(), copy.string()});
        const ProcessFigures qpdf = RunMeasured(
            {"qpdf", "--encrypt", kUser, kOwner, "256", "--", source.string(), theirs.string()});
        // The steps, measured in a process of their own: 9 figures, or none when the streamed
        // writer refuses the document (it goes to the library's writer).
        double step[9] = {};
        fs::remove(stepsFile);
        Run({self, "--steps", source.string(), (root / "steps.pdf").string(), stepsFile.string()});
        if (FILE* in = std::fopen(stepsFile.c_str(), "r")) {
            for (double& figure : step)
                if (std::fscanf(in, "%lf", &figure) != 1) figure = 0;
            std::fclose(in);
        }
        fs::remove(root / "steps.pdf");
        ourCpu += ours.cpuSeconds;
        writerCpu += step[1];
        recordCpu += step[4] - step[1];
        checkCpu += step[7];
        theirCpu += qpdf.cpuSeconds;
        std::string problem;
        if (ours.exitCode != 0) {
            problem = "not secured (" + std::to_string(ours.exitCode) + ")";
        } else {
            const std::string before = Summary(source, "", false);
            if (Summary(copy, kUser, true) != before) problem = "qpdf reads other pages or files";
            else if (CheckGrade(copy, kUser) > CheckGrade(source, "")) problem = "qpdf --check finds more";
            else if (Poppler(copy, kUser, root, "copy") != Poppler(source, "", root, "source"))
                problem = "poppler shows other text or pixels";
        }
        if (problem.empty()) ++same;
        else ++differences[problem];
        if (qpdf.seconds > 0 && (qpdf.exitCode == 0 || qpdf.exitCode == 3)) ratios.push_back(ours.seconds / qpdf.seconds);
        mostKiB = std::max(mostKiB, ours.peakKiB);
        theirMostKiB = std::max(theirMostKiB, qpdf.peakKiB);
        std::string name = fs::relative(source, folder).string();
        if (name.size() > 44) name = "..." + name.substr(name.size() - 41);
        std::printf("%-44s %7.1f | %6.2f %6.2f %7.1f | %6.2f %6.2f %6.2f %6.1f | %6.2f %6.2f %7.1f  %s\n",
                    name.c_str(), static_cast<double>(fs::file_size(source)) / (1 << 20), ours.seconds,
                    ours.cpuSeconds, ours.peakKiB / 1024.0, step[1], step[4] - step[1], step[7], step[8],
                    qpdf.seconds, qpdf.cpuSeconds, qpdf.peakKiB / 1024.0,
                    problem.empty() ? "same" : ("DIFFERS: " + problem).c_str());
        std::fflush(stdout);
        fs::remove(copy);
        fs::remove(theirs);
    }
    std::printf("\n%d of %zu copies the same as their source; time to qpdf's writer: median %.2f x; peak memory "
                "at most %.1f MB (qpdf's writer: %.1f MB)\n",
                same, sources.size(), Median(ratios), mostKiB / 1024.0, theirMostKiB / 1024.0);
    std::printf("processor time, all documents: securing %.1f s (the streamed writer %.1f s, its record for the "
                "check %.1f s, the check %.1f s); qpdf's writer %.1f s\n",
                ourCpu, writerCpu, recordCpu, checkCpu, theirCpu);
    for (const auto& [problem, n] : differences) std::printf("  %d: %s\n", n, problem.c_str());
    return same == static_cast<int>(sources.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--secure-one") return SecureOne(argv[2], argv[3]);
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--steps")
        return Steps(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    double embeddedMB = 150;
    std::optional<fs::path> keep, pdfFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--embedded-mb" && i + 1 < argc) embeddedMB = std::atof(argv[++i]);
        else if (arg == "--keep" && i + 1 < argc) keep = fs::absolute(argv[++i]);
        else if (!arg.empty() && arg[0] != '-') pdfFolder = fs::absolute(arg);
        else {
            std::fprintf(stderr, "usage: bench_pdf_securing [--embedded-mb MB] [--keep DIR] [PDF-FOLDER]\n");
            return 2;
        }
    }
    std::optional<TempFolder> temp;
    const fs::path root = WorkFolder(keep, temp, "bench_pdf_securing");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    if (pdfFolder) return SecureFolder(self, *pdfFolder, root) ? 0 : 1;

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
        const ProcessFigures f = RunMeasured({self, "--secure-one", source.string(), copy.string()});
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
