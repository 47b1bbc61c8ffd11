// One drawn frame of a room of 10,000 instances whose Draw event draws a small rectangle, through one view and
// through four views of a quarter of the window each (every view walks every instance), with the application
// surface composed into the window: the per-view overhead is the difference over three extra views.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/BenchGame.h"
#include "bench/BenchGraphics.h"
#include "bench/RatioReporter.h"
#include "game/CommandLine.h"
#include "instances/Instance.h"
#include "rooms/CRoom.h"
#include "rooms/RoomDraw.h"
#include "rooms/cameras/CCamera.h"

namespace {

constexpr int kInstances = 10000;

const char* kDot = R"(
.code dot_create
    push.d 1
    conv.d.v
    pop.v.v self.dx
.code dot_step
    push.d 1
    conv.d.v
    pop.v.v self.dx
.code dot_draw
    push.i 0
    conv.i.v
    push.v self.y
    push.i 3
    add.i.v
    push.v self.x
    push.i 3
    add.i.v
    push.v self.y
    push.v self.x
    call.i draw_rectangle 5
    popz.v
)";

CRoom* g_Room = nullptr;

bool Started() {
    static bool ok = [] {
        g_CommandLine.noAudio = true;
        if (!BenchGraphics_Start(640, 480))
            return false;
        g_Room = BenchGame_Load(kDot, "obj_dot", "dot_create", "dot_step", "dot_draw");
        g_Room->width = 640;
        g_Room->height = 480;
        g_ErrorThrows = false;
        for (int i = 0; i < kInstances; ++i)
            Instance_CreateDepth(0, float((i * 37) % 640), float((i * 11) % 480), 0, nullptr, nullptr);
        for (int k = 0; k < 4; ++k) {
            CCamera* c = Camera_Create();
            Camera_SetUpForView(c, float(k % 2) * 320, float(k / 2) * 240, 320, 240, -1, -1, 0, 0, -1);
            CView* v = g_Room->views[k];
            v->xview = float(k % 2) * 320;
            v->yview = float(k / 2) * 240;
            v->wview = 320;
            v->hview = 240;
            v->xport = (k % 2) * 320;
            v->yport = (k / 2) * 240;
            v->wport = 320;
            v->hport = 240;
            v->cameraID = c->id;
        }
        Start_Frame();
        return true;
    }();
    return ok;
}

// Views on with the first `views` of them visible; one view shows the whole room over the whole window.
void ShowViews(int views) {
    g_Room->enableViews = 1;
    for (int k = 0; k < 4; ++k)
        g_Room->views[k]->visible = k < views;
    CView* v = g_Room->views[0];
    CCamera* c = Camera_Find(v->cameraID);
    const bool whole = views == 1;
    v->xport = v->yport = 0;
    v->wport = whole ? 640 : 320;
    v->hport = whole ? 480 : 240;
    c->viewX = c->viewY = 0;
    c->viewWidth = whole ? 640 : 320;
    c->viewHeight = whole ? 480 : 240;
    c->dirty = 1;
}

void Frames(benchmark::State& state, int views) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    ShowViews(views);
    for (auto _ : state) {
        Room_Draw();
        End_Frame(true);
        Start_Frame();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void BM_RoomDrawOneView(benchmark::State& state) { Frames(state, 1); }
BENCHMARK(BM_RoomDrawOneView)->Unit(benchmark::kMillisecond);
void BM_RoomDrawFourViews(benchmark::State& state) { Frames(state, 4); }
BENCHMARK(BM_RoomDrawFourViews)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("Frame time of %d drawn instances, four views against one (each view draws every instance):\n",
                kInstances);
    reporter.PrintRatio("four views / one", "BM_RoomDrawFourViews", "BM_RoomDrawOneView");
    return 0;
}
