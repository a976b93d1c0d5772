#include "server/layout_preview.h"

bool LayoutPreview::Write(const std::string&, const Template&, const Foundry&, const PreviewInfo&,
                          std::string* error) {
    if (error) *error = "preview not available";
    return false;
}
