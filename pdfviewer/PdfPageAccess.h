#pragma once
// Every read of a page's annotations or form fields in the viewer goes through these two
// functions. Reading them costs time on long documents, so the viewer reads them only for pages
// that are shown or for a pane that is shown; the count per page lets tests see that.

#include <memory>
#include <vector>

namespace Poppler {
class Annotation;
class FormField;
class Page;
}  // namespace Poppler

std::vector<std::unique_ptr<Poppler::Annotation>> PdfPageAnnotations(const Poppler::Page& page);
std::vector<std::unique_ptr<Poppler::FormField>> PdfPageFormFields(const Poppler::Page& page);

// How often the annotations or form fields of a page (0-based) were read since the last reset.
int PdfAnnotationReads(int page);
void ResetPdfAnnotationReads();
