/*
 * Fetches annotations and form fields from poppler and counts both kinds of read in one tally per
 * page index, under a mutex because callers may be on different threads.
 */
#include "pdfviewer/PdfPageAccess.h"

#include <poppler-annotation.h>
#include <poppler-form.h>
#include <poppler-qt6.h>

#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;
std::map<int, int> g_reads;

void Count(const Poppler::Page& page) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    ++g_reads[page.index()];
}

}  // namespace

std::vector<std::unique_ptr<Poppler::Annotation>> PdfPageAnnotations(const Poppler::Page& page) {
    Count(page);
    return page.annotations();
}

std::vector<std::unique_ptr<Poppler::FormField>> PdfPageFormFields(const Poppler::Page& page) {
    Count(page);
    return page.formFields();
}

int PdfAnnotationReads(int page) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_reads.find(page);
    // A lookup by find() adds no entry for a page that was not read.
    return it == g_reads.end() ? 0 : it->second;
}

void ResetPdfAnnotationReads() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_reads.clear();
}
