#include "gameplay/gameplay_pieces.h"

#include <memory>

#include "foundation/parallel_for.h"
#include "gameplay/layout_graph.h"
#include "gameplay/live_entities.h"
#include "gameplay/walk_place_finder.h"
#include "mapfile/piece_turn.h"
#include "platform/files.h"

void GameplayPieces::Read(const Foundry& foundry, const std::vector<std::size_t>& modules) {
    if (pieces_.size() < foundry.modules.size()) pieces_.resize(foundry.modules.size());
    std::vector<std::size_t> unread;
    for (std::size_t m : modules)
        if (!pieces_[m]) {
            pieces_[m].emplace();  // taken: each module is read by one worker
            unread.push_back(m);
        }
    // The pieces are independent of each other, each read into its own slot.
    ParallelFor(unread.size(), [&](std::size_t i) { *pieces_[unread[i]] = ReadPiece(foundry.modules[unread[i]]); });
}

GameplayPieces::Piece GameplayPieces::ReadPiece(const PrefabModule& module) const {
    Piece piece;
    const std::string path = maps_.Directory() + module.map_name;
    // The map as the piece lies: as drawn, shared with the other stages, or
    // a turned copy of it.
    const PieceMaps::Result found = maps_.Get(module.map_name);
    const std::shared_ptr<const MapGeometry>& drawn = found.map;
    Status status = found.status;
    MapGeometry turned;
    const MapGeometry* read = nullptr;
    if (drawn && module.orientation.IsIdentity()) {
        read = drawn.get();
    } else if (drawn) {
        turned = *drawn;
        status = PieceTurn(module.orientation, module.DrawnExtent(), quantum_).TurnMap(turned, path);
        if (status) read = &turned;
    }
    if (read) {
        const MapGeometry& map = *read;
        piece.live_entities = LiveEntities::Count(map);
        WalkPlaceFinder finder;
        std::vector<std::string> problems;
        piece.places = PiecePlaces::Collect(map, module, quantum_, finder, problems);
        if (!finder.BuildFailure().empty()) piece.error = path + ": " + finder.BuildFailure();
        else if (!finder.Problem().empty()) problems.push_back(finder.Problem());
        for (const std::string& problem : problems) piece.warnings.push_back(path + ": " + problem);
    } else if (platform::FileExists(path)) {  // a missing map is the entity pass's to report
        piece.warnings.push_back(status.Text() + "; nothing of the gameplay stage goes into this piece");
    }
    if (piece.places.regions.empty()) {  // one region without places, that joins its neighbours
        piece.places.regions.assign(1, NodePlaces{});
        piece.places.region_of_doorway.assign(LayoutGraph::Doorways(module).size(), 0);
    }
    return piece;
}
