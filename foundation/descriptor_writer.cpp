/*
 * Writes the fields in the order in which DescriptorReader takes them, and finishes the file only
 * if no write failed.
 */
#include "foundation/descriptor_writer.h"

#include "foundation/mmd_format.h"
#include "platform/files.h"

Status DescriptorWriter::Write(const std::string& path, const PrefabModule& module) {
    if (Status opened = Open(path, "wb"); !opened) return opened;
    const std::int32_t extent[3] = {module.extent.x, module.extent.y, module.extent.z};
    bool ok = WriteString(mmd::MAGIC) && WriteInt32(module.id) && WriteString(module.map_name) &&
              WriteInt32x3(extent) && WriteInt32(static_cast<std::int32_t>(module.cells.size()));
    // Once ok is false the remaining writes are skipped by short-circuit, though the loop runs on.
    for (const Cell& c : module.cells) {
        const std::int32_t pos[3] = {c.pos.x, c.pos.y, c.pos.z};
        ok = ok && WriteUInt16(c.openings) && WriteInt32x3(pos) && WriteInt32(c.module_id) &&
             WriteInt32(c.filled);
    }
    // Without declared orientations the file ends after its last cell, which the reader accepts.
    if (module.DeclaresOrientations())
        ok = ok && WriteString(mmd::ORIENTATION_MAGIC) && WriteInt32(module.turns) &&
             WriteInt32(module.mirrors);
    if (!ok) {
        // The system's error text is taken before Discard, whose own calls could replace it.
        Status failed = Status::Failure("", path, platform::LastErrorText());
        Discard();
        return failed;
    }
    return Finish();
}
