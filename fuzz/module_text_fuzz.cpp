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
    if (const std::vector<Status> errors = ModuleText::Parse(text, "m.txt", module); !errors.empty()) {
        for (const Status& e : errors)
            FUZZ_CHECK(e.Failed() && e.Text().rfind("m.txt", 0) == 0,
                       "an error that names no file: " + e.Text());
        return 0;
    }
    const std::string formatted = ModuleText::Format(module);
    PrefabModule again;
    const std::vector<Status> again_errors = ModuleText::Parse(formatted, "f.txt", again);
    FUZZ_CHECK(again_errors.empty(),
               "the formatted module does not parse: " +
                   (again_errors.empty() ? std::string() : again_errors.front().Text()) + "\n" +
                   formatted);
    FUZZ_CHECK(module.id == again.id && module.map_name == again.map_name &&
                   module.extent == again.extent && module.cells == again.cells &&
                   module.turns == again.turns && module.mirrors == again.mirrors,
               "the module changed:\n" + formatted);
    FUZZ_CHECK(ModuleText::Format(again) == formatted, "formatting twice differs:\n" + formatted);
    return 0;
}
