#pragma once
// Writes a PrefabModule as an .mmd descriptor: exactly the bytes that
// DescriptorReader reads. The file is replaced whole or not at all.
#include <string>

#include "foundation/binary_file.h"
#include "foundation/prefab_module.h"

class DescriptorWriter : public BinaryFile {
public:
    ~DescriptorWriter() override = default;
    // A failure names the path and what the system said.
    Status Write(const std::string& path, const PrefabModule& module);
};
