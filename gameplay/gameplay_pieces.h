#pragma once
// What the gameplay stage takes from the pieces of a foundry: each placed
// piece's regions and places (found with the walk check), the live entities
// its map holds, and what of it could not be used. A piece is walked once,
// the first time a layout places it, on its map as PieceMaps read it (once
// for every stage that wants it); every plan after takes it from here,
// whether it runs whole or stops at the exit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/foundry.h"
#include "foundation/piece_records.h"
#include "foundation/grid_pos.h"
#include "gameplay/piece_places.h"
#include "mapfile/piece_maps.h"

class GameplayPieces {
   public:
    struct Piece {
        PiecePlaces::Result places;  // at least one region
        std::int64_t live_entities = 0;
        std::vector<std::string> warnings;  // one line each, naming the map
        // A brush no compiler can build (named by file and line): the piece,
        // and any level that places it, is refused.
        std::string error;
    };

    // The pieces of a foundry whose maps maps reads (it must outlive this),
    // on a grid of quantum units.
    // Pieces that records (if not null) keeps for what decides them are
    // taken from there; those walked are kept there.
    GameplayPieces(PieceMaps& maps, const GridPos& quantum, PieceRecords* records = nullptr)
        : maps_(maps), quantum_(quantum), records_(records) {}
    virtual ~GameplayPieces() = default;

    // Reads the pieces of these modules of foundry (indices into
    // foundry.modules) that are not read yet, on the machine's cores. The
    // same foundry each time: a piece is known by its index.
    void Read(const Foundry& foundry, const std::vector<std::size_t>& modules);
    // The piece of a module given to Read.
    const Piece& operator[](std::size_t module) const { return *pieces_[module]; }

   private:
    Piece ReadPiece(const PrefabModule& module) const;
    // What decides a module's piece: its map's bytes and name, its cells
    // and doorways, how it lies, the grid's units; none when the map cannot
    // be read.
    std::optional<ContentHash::Digest> Key(const PrefabModule& module) const;
    static std::string Record(const Piece& piece);
    static bool FromRecord(const std::string& bytes, Piece& piece);

    PieceMaps& maps_;
    GridPos quantum_;
    PieceRecords* records_;
    std::vector<std::optional<Piece>> pieces_;
};
