#pragma once
// The camera and room sections of a saved game: the camera table, then every kept room with its views, its
// layers (background, tilemap, sprite and tile elements) and its active and deactivated instances. Each writer
// writes at the buffer's position; each reader reads there and is false on a damaged or cut-short record.
//
//   Cameras_Save(buffer); Rooms_Save(buffer);     // inside game_save, after the global variables
//   Cameras_Load(buffer) && Rooms_Load(buffer);   // inside a queued load, in the same order
#include <cstdint>

class Buffer;
class CCamera;
class CRoom;
struct CLayer;
struct CView;
struct BackgroundSettings;

bool Camera_Write(const CCamera* camera, Buffer* buffer);
bool Camera_Read(CCamera* camera, Buffer* buffer);
// The camera section: the table's slot count, then per slot a present flag and the camera record.
bool Cameras_Save(Buffer* buffer);
// Destroys every camera, then makes and registers each saved one under its saved id.
bool Cameras_Load(Buffer* buffer);

bool Layer_WriteElementToBuffer(const BackgroundSettings* settings, Buffer* buffer);
// A new background settings record (MemoryManager) read from the buffer, or null when the entry is cut short.
BackgroundSettings* Layer_ReadElementFromBuffer(Buffer* buffer);
bool Layer_WriteToBuffer(const CLayer* layer, Buffer* buffer);
// Reads one saved layer with its elements and adds it to the room; its elements are started up when the room is
// the current one.
bool Room_LoadLayersFromBuffer(CRoom* room, Buffer* buffer, bool isCurrent);

bool View_WriteToBuffer(const CView* view, Buffer* buffer);
bool View_ReadFromBuffer(CView* view, Buffer* buffer);
// One room record. A room with a physics world raises its run-time error first (the record follows when errors
// do not end the save).
bool Room_SaveState(CRoom* room, Buffer* buffer);
// Fills a new room from one record; the instances of the current room enter the id table and their layers.
bool Room_LoadState(CRoom* room, Buffer* buffer, bool isCurrent);
// The room section: slot count, last instance id, last tile id, then each kept room.
bool Rooms_Save(Buffer* buffer);
// Takes the instances of the room that is running out, empties the object types' lists and the id table, and
// rebuilds every kept room from the section, the saved current room (an index of the game state) becoming the
// current one; its instances get their boxes and the collision trees are rebuilt.
bool Rooms_Load(Buffer* buffer, CRoom* running, int32_t currentRoom);
