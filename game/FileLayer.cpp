#include "game/FileLayer.h"

#include "game/CommandLine.h"
#include "game/OPTN.h"
#include "game/ProgramEntry.h"
#include "instances/GlobalVariables.h"
#include "io/FileHooks.h"

namespace {

const std::string& LaunchDirectory() { return g_WorkingDirectory; }
bool SandboxOff() { return g_GameOptions.sandboxOff; }

}  // namespace

void FileLayer_Install() {
    g_FileHooks.gameDirectory = GetProgramDirectory;
    g_FileHooks.saveArea = GetSavePrefix;
    g_FileHooks.launchDirectory = LaunchDirectory;
    g_FileHooks.sandboxOff = SandboxOff;
    g_FileHooks.parameterCount = CommandLine_TokenCount;
    g_FileHooks.parameterString = CommandLine_Token;
}
