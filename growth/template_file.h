#pragma once
// The template file: the grid size and, for every placed module, its
// identifier and origin cell. Write is the server's half and also writes the
// build log through the writer it was given; Read is the client's half.
#include <functional>
#include <string>
#include <vector>

#include "foundation/binary_file.h"
#include "foundation/cell.h"
#include "foundation/foundry.h"
#include "foundation/status.h"
#include "growth/template.h"

class TemplateFile : public BinaryFile {
public:
    // Writes the build log of the template file at a path from the origins.
    using BuildLogWriter =
        std::function<void(const std::string& template_path, const std::vector<Cell>& origins)>;

    TemplateFile() = default;
    explicit TemplateFile(BuildLogWriter log_writer) : log_writer_(std::move(log_writer)) {}
    ~TemplateFile() override = default;

    // Stores the layout: its grid's size and its placements.
    Status Write(const std::string& path, Template& layout);
    // Replaces the layout by the one stored in the file (its grid's size
    // included), placing the modules of foundry; a refused file leaves the
    // layout as it was. A refusal names the file and what is wrong at which
    // offset.
    Status Read(const std::string& path, Template& layout, const Foundry& foundry);
    // The same on a stream already attached; the refusal names no file.
    Status ReadOpenStream(Template& layout, const Foundry& foundry);

    void CollectOrigins();
    // Appends a placement's record to out, in the file's encoding.
    static void AppendPlacement(std::string& out, const Cell& cell, bool first);
    bool ReadPlacement(Cell& cell);
    bool ReadGridPos(GridPos& pos);
    void WriteBuildLog(const std::string& path);

    const std::vector<Cell>& Origins() const { return origins_; }
    // Records whose module identifier names no module of the foundry.
    const std::vector<Cell>& UnknownRecords() const { return unknown_; }

private:
    static Status Fail(const std::string& why) { return Status::Failure(why); }

    Template* template_ = nullptr;
    std::vector<Cell> origins_;
    std::vector<Cell> unknown_;
    BuildLogWriter log_writer_;
};
