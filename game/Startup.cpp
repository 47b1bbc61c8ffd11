/*
 * Brings one game run up and takes it down again. Startup_Init installs the hooks and built-ins,
 * Startup_Graphics makes the window and device, and DoTheWork loads the data and, through
 * Game_Prepare and Script_Prepare, gets the game ready for its first room. A failed load or device
 * start is reported through g_ExitCode, since Startup_Graphics returns nothing. g_WaitForDebugger
 * is raised while the debug server starts and read again in Script_Prepare and DoTheWork. The
 * Shutdown functions free what the run built, because another pass may follow in the same process
 * with a restart line.
 */
#include "game/Startup.h"
#include "debug/DebugOverlay.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "audio/Audio.h"
#include "builtins/AssetTags.h"
#include "core/ConsoleOutput.h"
#include "core/Crc32.h"
#include "core/JobManager.h"
#include "debug/DebugHooks.h"
#include "rooms/MouseRoomPosition.h"
#include "physics/InstanceGeometry.h"
#include "input/InputState.h"
#include "sprites/CSprite.h"
#include "debug/DebugServer.h"
#include "debug/Profiler.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "game/Async.h"
#include "game/CommandLine.h"
#include "game/DebugUIHooks.h"
#include "game/FONT.h"
#include "game/FileLayer.h"
#include "core/GameClock.h"
#include "physics/CPhysicsWorld.h"
#include "physics/PhysicsBody.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/GraphicsHost.h"
#include "datafile/GEN8.h"
#include "game/Highscore.h"
#include "game/InitBVLFunctions.h"
#include "game/InputLayer.h"
#include "game/MainLoop.h"
#include "game/NetworkLayer.h"
#include "datafile/OPTN.h"
#include "game/ProgramEntry.h"
#include "game/PumpMessages.h"
#include "game/OptionsIni.h"
#include "game/RoomFlow.h"
#include "game/SharedTavellBlock.h"
#include "game/Splash.h"
#include "game/TempDirectory.h"
#include "game/SPRT.h"
#include "game/TXTR.h"
#include "game/TestHooks.h"
#include "core/Timing.h"
#include "game/Window.h"
#include "graphics/BuiltinImageTable.h"
#include "graphics/GR_D3D.h"
#include "graphics/GR_Draw.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/RenderStateManager.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexFormat.h"
#include "input/Gamepad.h"
#include "input/Gesture.h"
#include "input/IO.h"
#include "game/PATH.h"
#include "physics/CPath.h"
#include "physics/Collision.h"
#include "physics/MPGrid.h"
#include "instances/CTimeLine.h"
#include "game/GlobalVariables.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/RoomGoto.h"
#include "instances/TimeSource.h"
#include "builtins/Variable_BuiltIn.h"
#include "io/FileHandles.h"
#include "net/Socket.h"
#include "net/Wallpaper.h"
#include "particles/EffectsManager.h"
#include "particles/CParticleSystem.h"
#include "particles/ParticleAssets.h"
#include "particles/ParticleSystem.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "rooms/CameraFunctions.h"
#include "rooms/RoomChunk.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ObjectModelServices.h"
#include "script/Script.h"
#include "script/ScriptString.h"
#include "script/vm/VM.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"
#include "sequences/Sequence.h"
#include "ui/UILayer.h"

// Owns its blocks: they are made with new in Script_Prepare and deleted only by
// FreeGlobalInitCode, so a pointer copied from here dies with the next prepare or shutdown.
std::vector<CodeBlock*> g_GlobalInitCode;
std::vector<uint8_t> g_GlobalVariableMarks;
// InstallDebugHooks hands out the addresses of this flag and of g_DebuggerPaused, so both must
// keep a fixed place for the life of the process.
bool g_WaitForDebugger = false;
bool g_DebuggerPaused = false;

namespace {

constexpr size_t kRestartLineSize = 4096;
constexpr size_t kGlobalVariableMarks = 10000;
constexpr int32_t kAsyncKind_SystemEvent = 75;

// The general information's debug byte 0 (read by the first pass) allows the remote debugger.
bool DebuggerAllowed() { return g_GeneralInfo.debugByte == 0; }

namespace {
float DebugRealFps() { return g_FpsReal; }
int32_t DebugFps() { return g_MainLoop.fps; }
// A cleared g_Running counts as quitting too, so this also answers true before DoTheWork has
// started the run.
bool DebugQuitting() { return g_QuitSeen || !g_Running; }
bool DebugGameRunning() { return g_MainLoop.entered; }
// When the index has no sprite the result is false and out is left unwritten, so a caller must
// test the result before reading it.
bool DebugSpriteInfoOf(int32_t index, DebugSpriteInfo* out) {
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) return false;
    out->frames = sprite->frameCount;
    out->width = sprite->width;
    out->height = sprite->height;
    out->originX = sprite->originX;
    out->originY = sprite->originY;
    return true;
}
// Has no failure case and does not test the pointer: the caller must pass a live instance.
bool DebugInstanceGeometryOf(CInstance* instance, DebugInstanceGeometry* out) {
    out->imageIndex = Instance_GetImageIndex(instance);
    out->imageNumber = Instance_GetImageNumber(instance);
    Instance_GetBBox(instance, &out->left, &out->top, &out->right, &out->bottom);
    return true;
}
bool DebugPhysicsInfoOf(const CInstance* instance, DebugPhysicsInfo* out) {
    const b2Body* b = CPhysicsObject_Body(instance->physicsBody);
    if (!b) return false;
    out->active = b->IsEnabled();
    out->fixedRotation = b->IsFixedRotation();
    out->bullet = b->IsBullet();
    // Box2D has three body types, so a static body shows up as neither dynamic nor kinematic.
    out->dynamic = b->GetType() == b2_dynamicBody;
    out->kinematic = b->GetType() == b2_kinematicBody;
    out->awake = b->IsAwake();
    out->angularVelocity = b->GetAngularVelocity();
    out->angle = b->GetAngle();
    out->inertia = b->GetInertia();  // about the body's origin
    out->mass = b->GetMass();
    return true;
}
bool DebugLeftButtonDown() { return g_InputState.live.buttonDown[0] != 0; }
bool DebugInstanceAtPointer(CInstance* instance) {
    // The pair goes in as the live mouse position and is overwritten with the room position, which
    // is the space the collision test needs.
    int32_t x = g_InputState.live.mouseX, y = g_InputState.live.mouseY;
    Mouse_GetRoomPosition(&x, &y);
    return Instance_CollisionPoint(instance, float(x), float(y), true);
}
// What the remote debugger reads of the game: its pause flags, frame rates, message pump and ping target.
void InstallDebugHooks() {
    // The flags are passed by address so that the debugger works with their present values and not
    // with a copy taken at start-up.
    g_DebugHooks.paused = &g_DebuggerPaused;
    g_DebugHooks.waitingForDebugger = &g_WaitForDebugger;
    g_DebugHooks.realFps = DebugRealFps;
    g_DebugHooks.fps = DebugFps;
    g_DebugHooks.pumpMessages = PumpMessages;
    g_DebugHooks.quitting = DebugQuitting;
    g_DebugHooks.gameRunning = DebugGameRunning;
    g_DebugHooks.spriteInfo = DebugSpriteInfoOf;
    g_DebugHooks.instanceGeometry = DebugInstanceGeometryOf;
    g_DebugHooks.physicsInfo = DebugPhysicsInfoOf;
    g_DebugHooks.leftButtonDown = DebugLeftButtonDown;
    g_DebugHooks.instanceAtPointer = DebugInstanceAtPointer;
    // This is a pointer into the string, not a copy: changing g_StartupOptions.debugAddress after
    // this point would leave the hook dangling.
    g_DebugHooks.pingAddress = g_StartupOptions.debugAddress.c_str();
    g_DebugHooks.pingPort = g_StartupOptions.debugPort;
    DebugUIHooks_Install();
}
}  // namespace

// Clearing the list after the deletes makes a second call harmless, which matters because both
// Script_Prepare and Shutdown_FreeGame call this.
void FreeGlobalInitCode() {
    for (CodeBlock* c : g_GlobalInitCode) delete c;
    g_GlobalInitCode.clear();
}

}  // namespace

// The hooks and layers go in first, so the platform and built-in set-up below already finds them.
// The result is true on every path that returns.
bool Startup_Init() {
    g_AudioHooks.noAudio = g_CommandLine.noAudio;
    g_AudioHooks.wallpaper = g_CommandLine.wallpaper;
    g_PhysicsHooks.gameSpeed = GameSpeed_Get;
    FileLayer_Install();
    NetworkLayer_Install();
    InputLayer_Install();
    Timing_Init();
    Crc32_InitTable();
    Exception_Guard([] {
        InitPlatform();
        TempDirectory_Init();
        // Hooked up only once the directory has been set up, so that a process ended by an error
        // removes it as well. An ordinary shutdown makes the same call at the end of
        // Shutdown_FreeGame.
        g_ErrorHooks.processEnding = TempDirectory_Remove;
        std::setlocale(LC_CTYPE, "C.UTF-8");
        // Numbers keep the "C" format whatever the user's locale is: with a decimal comma in
        // force, the C library would print 1.5 as "1,5" and stop reading "1.5" at the point. Only
        // the time format follows the user's environment.
        std::setlocale(LC_NUMERIC, "C");
        std::setlocale(LC_TIME, "");
        Game_ResetStatus();  // the caption texts and the values they show
        TimeSource_InitSystem();
    });
    Object_RegisterChunk();  // chunk readers of the object types
    // The variable tables are cleared and filled on every pass, unlike the function table below,
    // which is filled only while it is empty.
    Variable_BuiltIn_Clear();
    Exception_Guard([] {
        Variable_BuiltIn_InitInstance();
        Variable_BuiltIn_BeginGlobals();
        Variable_BuiltIn_Init();
        Highscore_Clear();
        // Once per table: a table kept from an earlier pass holds them already.
        if (BuiltinFunctionCount == 0) {
            InitCameraFunctions();
            // Taken straight after the registrations above, so functions registered later in the
            // start-up are not part of this count.
            g_StartupBuiltinCount = BuiltinFunctionCount;
        }
        PumpMessages();
    });
    return true;
}

// The steps build on each other: code before window, window before device, device before splash
// and particle textures. A failure returns at once with g_ExitCode set to 1, and DoTheWork is then
// not reached.
void Startup_Graphics() {
    g_StartupLog->Output("Create Error Form\n");
    // Before the job threads start: a test clock's hooks are in place before any of them reads the time.
    TestHooks_Init();
    JobManager::Init();
    TextureLoadManager::Create();
    BuiltinImageTable_MakeCurrent();
    g_StartupLog->Output(
        "\n***************************************\n*     Nubo Games Tavell v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        1, 0, 0, 1);

    TavellLoadGame();

    g_StartupLog->Output("Get Resolution\n");
    if (!Code_Load()) {
        g_DebugConsole.Output("Failed to load the game\n");
        g_ExitCode = 1;  // the game never started: the run did not succeed
        return;
    }
    // The game name is known now: the save area is fixed here so that a crash report can name it.
    GetSavePrefix();

    g_StartupLog->Output("Create Window\n");
    // The size comes from the general information, so the game must have been read before this
    // point.
    Window_Create(static_cast<int32_t>(g_GeneralInfo.windowWidth), static_cast<int32_t>(g_GeneralInfo.windowHeight));
    g_StartupLog->Output("Init Graphics\n");
    g_StartupLog->Output("GR_D3D_Init()\n");
    // Goes before GR_D3D_Init so that the host's side is in place when the device is made.
    GraphicsHost_Install();
    if (!GR_D3D_Init()) {
        g_ExitCode = 1;  // no graphics device: the game never started
        return;
    }

    g_StartupLog->Output("Tileset_InitTextures()\n");
    g_StartupLog->Output("Sprite_InitTextures()\n");
    g_StartupLog->Output("IO Init\n");
    IO_Init();
    g_StartupLog->Output("Process Messages\n");
    // Lets the new window work off its waiting messages before the splash, whose frames sleep.
    PumpMessages();
    g_StartupLog->Output("Splash!\n");
    // With a splash image this holds the start-up for about two seconds: five frames, of which the
    // last four each sleep 500 ms. A headless run skips it.
    if (!g_CommandLine.headless) Splash_Show();
    g_StartupLog->Output("Start Frame\n");
    g_StartupLog->Output("Part Create Textures\n");
    Particle_CreateShapeTextures();
    g_StartupLog->Output("Debug Init Remote Interface\n");
    g_StartupLog->Output("VM Init\n");
    VM_ClearBreakpoints();  // a breakpoint of an earlier game points into code that is gone
    // A manager left from an earlier pass is kept, so a restart does not start a second one.
    if (g_CommandLine.wallpaper && !g_NetworkManager) {
        g_StartupLog->Output("Wallpaper Network\n");
        NetworkManager_Start();
    }

    if (DebuggerAllowed()) {
        // Installed before the server is created, so a debugger that connects at once finds the
        // hooks filled in.
        InstallDebugHooks();
        g_OutputConsole.Output("Start debug server2\n");
        if (!Debug_CreateServer()) {
            g_OutputConsole.Output("[DbgServer]Failed\n");
        } else {
            // Only a server that came up makes the game wait. After a failure the game goes on
            // without one, as waiting would pause it for a connection that cannot come.
            g_WaitForDebugger = true;
        }
    }

    g_StartupLog->Output("Create Load Form\n");
    g_StartupLog->Output("Do The Work\n");
    DoTheWork();
}

// Must run before LoadGameData, which needs the readers in place when it comes to their chunks.
void Startup_RegisterChunkReaders() {
    Audio_RegisterChunks();
    Room_RegisterChunk();
    TimeLine_RegisterChunk();
    Texture_RegisterChunks();
    GraphicsHost_RegisterChunks();
    Sprite_RegisterChunk();
    ParticleAssets_RegisterChunks();
    Sequence_RegisterChunks();
    Path_RegisterChunk();
    Tileset_RegisterChunk();
    Font_RegisterChunk();
    AssetTags_RegisterChunk();
    UILayer_RegisterChunk();
}

// Every false return comes before g_Running is set here, so a game that failed to load or prepare
// does not get to Run_Start or the main loop.
bool DoTheWork() {
    // The seed has a resolution of whole seconds, so two runs started within the same second get
    // the same rand() sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Crc32_InitTable();

    g_StartupLog->Output("LoadGameData()\n");
    // These are set before Game_Prepare calls Audio_Init, so the audio part can post events from
    // its first moment.
    g_AudioHooks.postEventMap = Async_PostEventMap;
    g_AudioHooks.postEventMapBuffer = Async_PostEventMapBuffer;
    g_AudioHooks.debugOptionWord = &DebugOverlay_OpenMask;
    Startup_RegisterChunkReaders();
    Sprite_InstallHooks();
    SequencePlayer_InstallHooks();
    ParticleSystem_InstallRoomHooks();
    EffectsManager_InstallHooks();
    // The data is read from the image in memory, and texture load requests go on pointing into it,
    // so the image has to stay in place until Shutdown_FreeGame has destroyed the loader.
    if (!LoadGameData(g_GameFile.data, g_GameFile.size)) {
        g_DebugConsole.Output("Failed to load the game\n");
        g_ExitCode = 1;
        return false;
    }
    Particle_FindShapeTextures();
    Font_ChunksRead();

    g_OutputConsole.Output("Variable_Global_Init()\n");
    // Has to precede Game_Prepare, because the global scripts run in there and may already use
    // global variables.
    g_GlobalVariableMarks.assign(kGlobalVariableMarks, 0);

    g_OutputConsole.Output("PrepareGame()\n");
    if (!Game_Prepare()) return false;

    g_OutputConsole.Output("Run_Start\n");
    if (!g_Running) {
        // Set before Run_Start and not after it, so that code run by the start sees a running game
        // and a change it makes to the flag is not overwritten.
        g_Running = true;
        Run_Start();
    }

    // Drops a pause left over from an earlier pass. It is raised again below, once the main loop
    // has been entered, when a debugger is awaited.
    g_DebuggerPaused = false;
    MainLoop_Enter();
    PumpMessages();

    g_OutputConsole.Output("**********************************.\n");
    g_OutputConsole.Output("Entering main loop.\n");
    g_OutputConsole.Output("**********************************.\n");

    if (DebuggerAllowed()) {
        if (g_CommandLine.hasProfileDump)
            Profiler_Init(g_CommandLine.profileDumpFile.c_str(), g_CommandLine.profileDumpSeconds);
        else
            Profiler_Init(nullptr, 0);
    }
    if (g_WaitForDebugger) {
        g_DebuggerPaused = true;
        g_OutputConsole.Output("...Waiting for debugger to connect...\n");
    }
    // The audio engine's state reaches the game as a System Event (kind 75), the kind games listen on.
    int32_t map = DSMap_CreateFromValues(2, "event_type", 0.0, "audio_system_status", "status", 0.0,
                                         Audio_EngineIsAvailable() ? "available" : "unavailable");
    // The map is not destroyed here: it travels with the event. The game meets it when a step
    // reaches Async_ProcessResults, so the message is not lost although no room code has handled
    // events yet.
    Async_PostEventMap(map, kAsyncKind_SystemEvent);
    return true;
}

// The status values, speed, colour and cursor get their defaults before Script_Prepare, since the
// global scripts run there may change them and a later reset would undo that.
bool Game_Prepare() {
    g_OutputConsole.Output("Audio_Init()\n");
    g_AudioHooks.noAudio = g_CommandLine.noAudio;
    Audio_Init();
    Gamepad_Init();

    g_OutputConsole.Output("Game_Prepare()\n");
    GameSpeed_Set(g_GeneralInfo.gameSpeed);
    g_GameStatus.score = 0;
    g_GameStatus.lives = -1;
    g_GameStatus.cursorSprite = -1;
    g_TransitionKind = 0;
    // The game's default draw colour, as the options give it (its top byte is the colour word's alpha byte).
    g_DrawState.colour = g_GameOptions.drawColour;
    // The options chunk's switch picks the code; the window part combines it with the window flag itself.
    Window_SetCursor(g_GameOptions.showCursor ? 0 : -1);

    g_OutputConsole.Output("Script_Prepare() \n");
    if (!Script_Prepare()) {
        Error_MessageBox("Failed to compile the scripts.");
        return false;
    }
    g_OutputConsole.Output("TimeLine_Prepare() \n");
    g_OutputConsole.Output("Object_Prepare() \n");
    g_StartupLog->Output("Preparing %d objects:\n", Object_Count());
    g_OutputConsole.Output("Room_Prepare() \n");
    if (!Sequence_Prepare()) {
        Error_MessageBox("Failed to prepare Sequences");
        return false;
    }
    // The filter setting is made before the push, so the state saved on the stack already carries
    // it.
    RenderStateManager::SetAllFilters((g_GeneralInfo.windowFlags & kWindowFlag_Interpolate) != 0);
    RenderStateManager::PushState();
    g_OutputConsole.Output("Finished PrepareGame() \n");
    return true;
}

// Checks that the scripts have compiled code, prepares them and then runs the global scripts in
// list order. Game code therefore runs here before any room has started.
bool Script_Prepare() {
    Method_GetPrototype();  // makes the method prototype when it does not exist yet

    // Scripts without compiled code mean that compilation failed. The first filled slot is enough
    // to report it and give up; a table whose slots are all null passes.
    if (Script_Count() > 0 && !g_GameHasCode) {
        for (int32_t i = 0; i < g_ScriptCount; ++i) {
            if (g_Scripts[i] == nullptr) continue;
            Error_Raise("COMPILATION ERROR in Script: %s\n%s", g_Scripts[i]->name ? g_Scripts[i]->name : "",
                        g_ErrorLast && g_ErrorLast->text ? g_ErrorLast->text : "");
            return false;
        }
    }
    Script_PrepareAll();

    if (g_WaitForDebugger) g_OutputConsole.Output("Waiting for debugger to connect...\n");

    // The blocks of an earlier prepare are deleted first, or the list would grow with each pass
    // and keep blocks of the previous game.
    FreeGlobalInitCode();
    for (int32_t index : g_GlobalScripts) {
        if (g_PendingRoom == -100) break;  // a global script ended the game
        CodeBlock* code = new CodeBlock(static_cast<uint32_t>(index));
        // Listed before it runs, so the block already has an owner if its code leaves by an error,
        // and it stays alive after the run.
        g_GlobalInitCode.push_back(code);
        RValue result = RValue_Undefined();
        // The global scope object runs the code as both self and other.
        CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
        Code_Execute(global, global, code, &result);
        // Nobody uses the value, but it may hold a string or another counted object, so it is
        // released in every round.
        RValue_Free(&result);
    }
    return true;
}

// Comes before Shutdown_FreeGame because the profile must be written while the profiler still has
// its data; Profiler_Free runs there. The guard keeps an error in here from stopping the rest of
// the shutdown.
void Shutdown_ReleaseKeys() {
    Exception_Guard([] {
        Gamepad_Shutdown();
        IO_Shutdown();
        Profiler_DumpToFile();
    });
}

void Shutdown_FreeGame() {
    // The scores are saved first, while everything they might need is still in place.
    Highscore_Save();
    Function_Shutdown();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    Room_FreeAll();
    // Instances go before Object_FreeAll, because each object heads a list of its own instances.
    Instance_DeleteAll();
    Collision_ResetTrees();
    Path_FreeAll();
    Tileset_FreeAll();
    MPGrid_FreeAll();
    Object_FreeAll();
    // Logged before the two frees below, which would turn both counts into zero.
    g_OutputConsole.Output("Script_Free called with %d and global %d\n", Script_Count(),
                           static_cast<int32_t>(g_GlobalInitCode.size()));
    FreeGlobalInitCode();
    Script_FreeTable();
    File_CloseAll();
    TimeLine_FreeAll();
    TimeSource_FreeAll();
    // Events this game posted and never delivered (a headless run delivers none) go with it, so that a
    // restart pass does not receive them.
    Async_FreeAll();
    FreeAllSockets();
    Gesture_Reset();
    // Follows Async_FreeAll because undelivered events refer to maps by their index, as the audio
    // status event of DoTheWork does.
    DS_DestroyAll();
    // The loader's requests point at pages of the game data's image.
    TextureLoadManager::Destroy();
    Profiler_Free();
    GameData_Reset();
    // Comes after File_CloseAll, so no file the game had open is still in use when the directory
    // goes.
    TempDirectory_Remove();
}

bool Startup_MakeRestartLine(const std::string& exitPath, std::string* line) {
    line->clear();
    if (exitPath.find('"') != std::string::npos) return false;
    std::string made = "-game \"" + exitPath + "\"";
    // The opening part takes 7 bytes and the closing quote 1, so a path of 4,087 bytes makes a
    // line of 4,095 and passes, while 4,088 is refused. That leaves one byte for the terminating
    // zero.
    if (made.size() >= kRestartLineSize) return false;
    *line = made;
    return true;
}

// Without an exit path nothing changes, and no restart is requested here.
void Shutdown_PrepareRestart() {
    if (!g_CommandLine.hasExitPath) return;
    std::string line;
    if (Startup_MakeRestartLine(g_CommandLine.exitPath, &line)) {
        // The old run's ending state must not carry over, or the next pass would begin as a game
        // that is already ending.
        g_ErrorGameEnding = false;
        g_CommandLineText = line;
        g_CommandLineFromArgs = false;
        g_RestartRequested = true;
    } else {
        g_DebugConsole.Output("Refusing the exit path %s: it cannot be passed safely\n", g_CommandLine.exitPath.c_str());
    }
    // The path is used up whether it was accepted or refused; left in place, it would ask for
    // another restart at the end of the next pass.
    g_CommandLine.exitPath.clear();
    g_CommandLine.hasExitPath = false;
    Entry_ResetPaths();
    g_GameName.clear();
}
