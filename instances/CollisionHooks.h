#pragma once
// What the instances and the rooms ask of the collision system's spatial trees above them (physics/Collision.h),
// filled at start-up (game/GameHooks.h): an instance leaves the trees, the trees are emptied, dropped or made
// again. A null entry does nothing. The moved and event-candidate lists are the instances' own
// (instances/CollisionLists.h).

class CInstance;

struct CollisionTreeHooks {
    void (*removeInstance)(CInstance* instance);  // out of its tree and both lists
    void (*resetTrees)();                         // three empty trees, both lists emptied
    void (*dropTrees)();                          // the trees deleted; lists and flags untouched
    void (*rebuildTrees)(bool clearTargetMarks);  // new trees of the current room's qualifying instances
};
extern CollisionTreeHooks g_CollisionTreeHooks;

inline void CollisionTrees_Remove(CInstance* instance) {
    if (g_CollisionTreeHooks.removeInstance) g_CollisionTreeHooks.removeInstance(instance);
}
inline void CollisionTrees_Reset() {
    if (g_CollisionTreeHooks.resetTrees) g_CollisionTreeHooks.resetTrees();
}
inline void CollisionTrees_Drop() {
    if (g_CollisionTreeHooks.dropTrees) g_CollisionTreeHooks.dropTrees();
}
inline void CollisionTrees_Rebuild(bool clearTargetMarks) {
    if (g_CollisionTreeHooks.rebuildTrees) g_CollisionTreeHooks.rebuildTrees(clearTargetMarks);
}
