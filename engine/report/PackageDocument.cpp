/*
 * Names a document kind for reports; anything but Report reads as "form".
 */
#include "engine/report/PackageDocument.h"

namespace tavrin {

const char* ToString(DocumentKind kind)
{
    return kind == DocumentKind::Report ? "report" : "form";
}

} // namespace tavrin
