#include "app/settings/setting_rows.h"

#include "app/settings/kit_internal.h"

namespace korvane::app::kit {

namespace {
const config::AppConfig*& innermost() {
    return detail::state().edited_document;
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
