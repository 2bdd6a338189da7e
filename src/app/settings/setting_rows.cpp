/*
 * Tracks the document being edited through one shared pointer; each scope saves the pointer it
 * replaces and restores it, so scopes must end in reverse order.
 */
#include "app/settings/setting_rows.h"

namespace korvane::app::kit {

namespace {
const config::AppConfig*& innermost() {
    static const config::AppConfig* document = nullptr;
    return document;
}
}  // namespace

EditedDocument::EditedDocument(const config::AppConfig& document) : outer_(innermost()) {
    innermost() = &document;
}

EditedDocument::~EditedDocument() {
    innermost() = outer_;
}

const config::AppConfig* edited_document() {
    return innermost();
}

}  // namespace korvane::app::kit
