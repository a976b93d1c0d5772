#pragma once
// A binary space partition of convex solids, cut along their own faces, with
// the portals between its leaves and a flood through them.
//
// Build() splits space by the solids' face planes (axial planes first, each
// chosen to cut few solids and to balance the two halves) until every leaf is
// either filled by a piece of some solid or holds none: solid and empty
// leaves. As in the compiler, a solid reaching less than 0.1 units past a
// plane is not cut by it but lies wholly on its other side, and no region is
// split where that would leave less than 0.1 units of it on one side: a
// region that keeps a piece of a solid that way is solid, so a crack thinner
// than 0.1 is closed. Two solids that share a face leave no empty leaf between them.
// Portals are the convex openings between neighbouring leaves, made by cutting
// each node's plane to its region; pieces of portals with fewer than three
// edges longer than 0.2 units are dropped, so a crack thinner than that is no
// opening (such slivers are kept, marked, for a flood that wants to know
// where they are). The region of the tree is the solids' bounds grown by MARGIN; the
// space beyond it is the outside, a node of its own.
//
// Memory grows with the number of solids and of the leaves they make, never
// with the volume they span. With threads to spare, large subtrees are built
// apart on threads of their own; the tree is the same with any number.
#include <atomic>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "checks/brush_solid.h"
#include "checks/winding.h"

class BrushBsp {
   public:
    static constexpr double MARGIN = 16;

    virtual ~BrushBsp() = default;

    // Builds the tree of these solids; solid i fills the leaves that report
    // brush i. Null entries are skipped. Up to threads threads share the work.
    void Build(const std::vector<const BrushSolid*>& solids, unsigned threads = 1);

    // The node that stands for all space beyond the region.
    int Outside() const { return outside_; }
    // The leaf holding a point (a point on a plane counts as in front of it).
    int LeafOf(const Vec3& point) const;
    bool IsSolid(int leaf) const { return nodes_[leaf].solid; }
    // The solid that fills a solid leaf.
    int BrushOf(int leaf) const { return nodes_[leaf].brush; }

    // Breadth-first flood of the empty leaves from these nodes (the outside
    // node among them, if wanted), through sliver portals too when asked; each
    // reached leaf remembers the portal it was reached through. Replaces the
    // previous flood.
    void Flood(const std::vector<int>& seeds, bool through_slivers = false);
    bool Reached(int node) const { return nodes_[node].reached; }
    // The centres of the portals from a reached leaf back to the seed the
    // flood came from; *first_sliver (when given) gets the centre of the
    // first sliver on the way, if there is one.
    std::vector<Vec3> PathToSeed(int leaf, Vec3* first_sliver = nullptr) const;

    // A portal as the flood sees it: its polygon, its plane and the two nodes
    // it joins (front[0] lies in front of the plane).
    struct PortalView {
        const Winding* winding;
        Vec3 normal;
        double distance;
        int nodes[2];
    };
    // Every portal but the slivers that has a reached node on one side.
    std::vector<PortalView> ReachedPortals() const;

    std::size_t LeafCount() const { return leaves_; }
    std::size_t PortalCount() const { return portals_.size(); }

   private:
    struct Plane {
        Vec3 normal;
        double distance = 0;
        int axis = -1;  // 0, 1, 2 when the normal is along an axis
    };
    struct Side {
        int plane;
        Winding winding;
        bool on_node = false;  // lies on a plane the tree already split by
    };
    struct Fragment {
        std::vector<Side> sides;
        Vec3 low, high;
        int brush = 0;
    };
    struct Node {
        int plane = -1;  // -1: a leaf
        int children[2] = {-1, -1};
        int parent = -1;
        bool solid = false;
        int brush = -1;
        int first_portal = -1;
        bool reached = false;
        int came_through = -1;
    };
    struct Portal {
        int plane;
        Winding winding;
        int nodes[2];
        int next[2] = {-1, -1}, prev[2] = {-1, -1};
        bool tiny = false;  // a sliver: no opening for the flood
    };

    // Nodes built apart, numbered from 0 in the order the tree lists them
    // (a node, then its front subtree, then its back one).
    // The split search's lists, kept from node to node of one build so that
    // a node costs no allocation for them.
    struct SplitScratch {
        std::vector<int> candidates;
        std::vector<double> lows, highs;
        // The faces lying on each plane, by the plane's number (all zero
        // between searches).
        std::vector<long> facing;
    };
    struct Subtree {
        std::vector<Node> nodes;
        std::size_t leaves = 0;
        SplitScratch scratch;  // for the thread that builds it
    };
    // A subtree built on a thread of its own: what lies in its region, the
    // region, and the nodes once done.
    struct Job {
        std::vector<Fragment> fragments, volume;
        Subtree tree;
        std::future<void> done;
    };
    // The threads a build may still start and the subtrees they build (in a
    // deque, which keeps them in place as more are added).
    struct Jobs {
        std::atomic<int> spare{0};
        std::mutex mutex;
        std::deque<Job> list;
    };

    int FindPlane(Vec3 normal, double distance);
    // volume: the node's region as a fragment (none once it is too thin to
    // tell); both vectors are used up. The nodes go into out; a large front
    // subtree may go to a job of its own, standing in out as a mark (plane
    // JOB_MARK, brush the job's number).
    int BuildNode(std::vector<Fragment>& fragments, std::vector<Fragment>& volume, int parent,
                  Subtree& out, Jobs& jobs) const;
    // Builds the front subtree on a thread of its own when one is spare;
    // false when none is.
    bool BuildApart(std::vector<Fragment>& fragments, std::vector<Fragment>& volume, int parent,
                    Subtree& out, Jobs& jobs) const;
    // Copies the node `local` of from and all below it to the tree's nodes,
    // with the jobs' subtrees in place of their marks; returns its index.
    int Place(const Subtree& from, int local, int parent, const std::deque<Job>& jobs);
    // Whether the plane leaves less than the split tolerance of the volume on one side.
    bool Thin(const std::vector<Fragment>& volume, int plane) const;
    int ChooseSplit(const std::vector<Fragment>& fragments, SplitScratch& scratch) const;
    // -1 behind, 1 in front, 0 across.
    int Classify(const Fragment& f, int plane) const;
    void SplitFragment(Fragment& f, int plane, std::vector<Fragment>& front,
                       std::vector<Fragment>& back) const;
    void Bounds(Fragment& f) const;

    void AddPortal(int plane, Winding winding, int front, int back);
    void Attach(int portal, int side, int node);
    void Detach(int portal, int side);
    // What making the portals keeps from node to node: each node's plane cut
    // to its region (by node), and room for the two pieces of a cut.
    struct PortalScratch {
        std::vector<Winding> cuts;
        Winding front, back;
    };
    // The node's plane cut to the node's region: its ancestors' half-spaces and the box.
    Winding RegionCut(int node) const;
    void MakePortals(int node, PortalScratch& scratch);

    std::vector<Plane> planes_;  // pairs: 2k faces the other way from 2k+1
    std::unordered_map<long long, std::vector<int>> plane_buckets_;  // by rounded distance
    std::vector<Node> nodes_;
    std::vector<Portal> portals_;
    int head_ = -1, outside_ = -1;
    std::size_t leaves_ = 0;
    Vec3 low_, high_;  // the region
    double huge_ = 0;  // half the side of the square each plane's polygon starts as
};
