// The foundry's descriptor text (ModuleText::Parse) on any text.
// Properties: a refused text says why, naming the file; an accepted module
// formats as text that parses to the same module and formats the same again.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/foundry/module_text.h"

VELLORAN_FUZZ_TARGET(module_text) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PrefabModule module;
    std::vector<std::string> errors;
    if (!ModuleText::Parse(text, "m.txt", module, errors)) {
        FUZZ_CHECK(!errors.empty(), "refused without a reason");
        for (const std::string& e : errors)
            FUZZ_CHECK(e.rfind("m.txt", 0) == 0, "an error that names no file: " + e);
        return 0;
    }
    FUZZ_CHECK(errors.empty(), "accepted with errors: " + errors.front());
    const std::string formatted = ModuleText::Format(module);
    PrefabModule again;
    FUZZ_CHECK(ModuleText::Parse(formatted, "f.txt", again, errors),
               "the formatted module does not parse: " +
                   (errors.empty() ? std::string() : errors.front()) + "\n" + formatted);
    FUZZ_CHECK(module.id == again.id && module.map_name == again.map_name &&
                   module.extent == again.extent && module.cells == again.cells &&
                   module.turns == again.turns && module.mirrors == again.mirrors,
               "the module changed:\n" + formatted);
    FUZZ_CHECK(ModuleText::Format(again) == formatted, "formatting twice differs:\n" + formatted);
    return 0;
}
