#pragma once
// A place in a piece where one entity may stand: its origin in the piece's
// own coordinates (a standing player's origin: 24 units above the floor) and
// what the piece's author allows there.
#include <string>
#include <vector>

#include "mapfile/map_geometry.h"

enum class PlaceKind { Any, Monster, Item, Spawn };

struct Place {
    Vec3 origin;
    PlaceKind kind = PlaceKind::Any;
};

// "monster", "item", "spawn" or "any" (any letter case); false for another word.
inline bool ParsePlaceKind(const std::string& word, PlaceKind& kind) {
    std::string w;
    for (char c : word) w += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (w == "any" || w.empty()) kind = PlaceKind::Any;
    else if (w == "monster") kind = PlaceKind::Monster;
    else if (w == "item") kind = PlaceKind::Item;
    else if (w == "spawn") kind = PlaceKind::Spawn;
    else return false;
    return true;
}

// The places of one placed module (or of one region of it), the player start
// its piece brings along (the origin and angle of its first
// info_player_start), if any, the middles of the doorways the region owns
// and the number of the piece's cells whose floor holds a place.
struct NodePlaces {
    std::vector<Place> places;
    std::vector<Vec3> doorways;
    int floor_cells = 0;
    bool has_own_start = false;
    Vec3 own_start;
    std::string own_start_angle;
};
