#pragma once
// Writes a PrefabModule as an .mmd descriptor: exactly the bytes that
// DescriptorReader reads. The file is replaced whole or not at all.
#include <string>

#include "foundation/binary_file.h"
#include "foundation/prefab_module.h"

class DescriptorWriter : public BinaryFile {
public:
    ~DescriptorWriter() override = default;
    bool Write(const std::string& path, const PrefabModule& module);
};
