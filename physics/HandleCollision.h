#pragma once
// The collision event phase of the step: each event candidate searches its tree for partners with which either
// side has a Collision event, each recorded pair is tested precisely, solid pairs are put back at their previous
// positions, and the events of both sides run (the event number is the other instance's object index).
class CInstance;

void HandleCollision();
// Handles one recorded pair.
void Collision_HandlePair(CInstance* first, CInstance* second);
// The tree-search callback that records pairs (context: the searching instance); always continues.
bool Collision_PairCallback(CInstance* other, void* context);
