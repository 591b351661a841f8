// A form or report document of a package, as the repair lists it in a content.xml it
// writes and reports it.
#pragma once

#include <string>

namespace tavrin {

enum class DocumentKind { Form, Report };

struct PackageDocument {
    DocumentKind kind = DocumentKind::Form;
    std::string folder;          // relative to the package folder, UTF-8: "forms/Obj11"
    std::string name;            // the name the database document shows, UTF-8
    bool nameFromTitle = false;  // from the document's own meta.xml; else its folder's name
};

const char* ToString(DocumentKind kind);

} // namespace tavrin
