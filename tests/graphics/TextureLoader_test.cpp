// The texture loader over an in-memory save area and game folder, with four job-manager workers reading files and
// decoding images: page file names, the save area first, external pages drawing a placeholder until their own
// image arrives, implicit loading, whole groups, cancelling a group while it loads, broken images, the image
// requests of run-time sprites and their events, and many pages at once (also run under ThreadSanitizer).
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/MemoryManager.h"
#include "core/JobManager.h"
#include "graphics/EmbeddedImages.h"
#include "graphics/TPE.h"
#include "graphics/TextureGroup.h"
#include "graphics/TextureHost.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tools/lib/ImageEncode.h"

namespace {

// The files the loader sees: read-only while a test runs, so the workers read them without a lock.
std::map<std::string, std::vector<uint8_t>> g_save, g_bundle;
// One call of the postImageEvent hook. The file name is held as a string of its own, so a record
// stays readable after the request that posted it is gone.
struct Event {
    std::string file;
    int32_t id, http, status;
};
// Held by the hook while it appends. The tests read and clear g_events without it, so they do that
// only while no image request is in flight, that is, after images.count has dropped to 0.
std::mutex g_eventsLock;
std::vector<Event> g_events;

// The block comes from MemoryManager because whoever receives file data releases it with
// MemoryManager::Free. It has one zero byte past the data that size leaves out: a 7-byte file
// gives an 8-byte block and a size of 7. An empty file still gives a block, which tells it apart
// from a missing one.
uint8_t* Copy(const std::vector<uint8_t>& bytes, uint32_t* size) {
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size() + 1, __FILE__, __LINE__, false));
    std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = 0;
    if (size)
        *size = uint32_t(bytes.size());
    return block;
}
// Looks names up with find, since operator[] would insert a missing name and change the map under
// the other workers. A missing file returns null and leaves *size as it was, so callers set it
// beforehand.
uint8_t* ReadFrom(const std::map<std::string, std::vector<uint8_t>>& files, const char* name, uint32_t* size) {
    auto it = files.find(name);
    return it == files.end() ? nullptr : Copy(it->second, size);
}

// What one asynchronous read carries to its worker. The name is copied into a string, so the read
// doesn't depend on the caller's buffer outliving loadFileAsync. RunLoad deletes the job.
struct LoadJob {
    std::string name;
    void (*callback)(uint8_t*, uint32_t, void*);
    void* user;
};
// The job's body: it reads from g_bundle only, so an asynchronous load never sees g_save. The
// callback runs for a missing file too, with null and size 0, so that the request waiting on it
// can end. The data block belongs to the callback from then on.
void RunLoad(void* argument) {
    auto* job = static_cast<LoadJob*>(argument);
    uint32_t size = 0;
    uint8_t* data = ReadFrom(g_bundle, job->name.c_str(), &size);
    job->callback(data, size, job->user);
    delete job;
}

// The hooks capture nothing and work on the maps and the event list above. Hooks not named here
// start zeroed; a test that needs spriteExists, spriteFinishLoad or freeSkeletonData sets them on
// g_TextureHost itself, and the next SetUp puts this table back.
GR_TextureHost Host() {
    GR_TextureHost h{};
    h.readSaveFile = [](const char* name, uint32_t* size) { return ReadFrom(g_save, name, size); };
    h.readBundleFile = [](const char* name, uint32_t* size) { return ReadFrom(g_bundle, name, size); };
    h.bundleFileExists = [](const char* name) { return g_bundle.count(name) != 0; };
    h.loadFileAsync = [](const char* name, void (*callback)(uint8_t*, uint32_t, void*), void* user) {
        return g_JobManager->Submit(RunLoad, new LoadJob{name, callback, user}, -1, nullptr, 0, false) >= 0;
    };
    h.postImageEvent = [](const char* file, int32_t id, int32_t http, int32_t status) {
        std::lock_guard<std::mutex> hold(g_eventsLock);
        g_events.push_back({file, id, http, status});
    };
    return h;
}

// A PNG of a single colour, with red in the lowest byte: 0xFF0000FF is opaque red, 0xFF00FF00
// opaque green. Pixel returns the same layout, so a test compares the very number it passed in
// here.
std::vector<uint8_t> PNGOf(uint32_t colour, uint32_t w = 2, uint32_t h = 2) {
    std::vector<uint32_t> px(size_t(w) * h, colour);
    return PNG_EncodeRGBA(px.data(), w, h);
}

// Gives each test its own job manager and loader. Pages and groups are made by hand with External
// and Group instead of being read from a data file, and Until plays the part of the game's frames.
class LoaderTest : public GraphicsTest {
  protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        // The job manager that was there before is kept, and TearDown puts it back after deleting
        // the test's own.
        saved = g_JobManager;
        g_JobManager = jobs = new JobManager(6); // four workers
        TextureLoadManager::Create();
        g_TextureHost = Host();
        g_save.clear();
        g_bundle.clear();
        g_events.clear();
    }
    void TearDown() override {
        // The loader goes first, while the job manager its requests run on still exists. Some
        // tests end with requests still queued, so this has to cope with a loader that isn't idle.
        TextureLoadManager::Destroy();
        delete jobs;
        g_JobManager = saved;
        g_TextureHost = GR_TextureHost{};
        // Tests point this at a TPE on their own stack, which is gone once the test body returns,
        // so the pointer must not reach the next test.
        g_FallbackTexture = nullptr;
        g_TextureGroups.clear();
        GraphicsTest::TearDown();
    }
    // A page of the data file stored in its own file.
    static int32_t External(int32_t pageIndex, int32_t group = -1, int32_t indexInGroup = 0) {
        // Created from no bytes at all, so the entry has no texture and Ready is false until the
        // loader delivers one. pageIndex names the file of a page without a group, indexInGroup
        // that of a page in one.
        const int32_t id = GR_Texture_CreateFromChunk(nullptr, 0, 0);
        TexturePage* p = GR_Texture_Entry(id);
        p->pageIndex = pageIndex;
        p->group = group;
        p->indexInGroup = indexInGroup;
        // Membership is stored on both sides, in the page's group field and in the group's list.
        // The group must therefore exist before its pages are made; with the default of -1 the
        // page joins none.
        if (TextureGroup* g = TextureGroup_Get(group))
            g->textures.push_back(id);
        return id;
    }
    // Returns the group's index in g_TextureGroups. Tests keep that index rather than a pointer,
    // because adding another group can move the vector's elements. The strings are stored as bare
    // pointers, so pass literals.
    static int32_t Group(const char* name, uint32_t loadType, const char* directory = nullptr,
                         const char* extension = ".png") {
        TextureGroup g;
        g.name = name;
        g.directory = directory;
        g.extension = extension;
        g.loadType = loadType;
        // A default group counts as loaded from the start, as it does when read from a data file;
        // a dynamic one has to be requested.
        g.loaded = loadType == kTextureGroup_Default;
        g_TextureGroups.push_back(g);
        return int32_t(g_TextureGroups.size() - 1);
    }
    // Runs frames of the loader until the condition holds (a guard ends a loader that never would).
    static bool Until(const std::function<bool()>& done) {
        // The condition is tested before each Update, so one that already holds runs no frame, and
        // one that inspects requests sees them between two frames. The short sleep leaves the
        // workers time. After 60 seconds the result is false, which the callers assert on instead
        // of hanging.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            TextureLoadManager::Update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    static uint32_t Pixel(int32_t id) {
        // The caller owns the returned array. A failed read gives 0, which can't pass for a test
        // colour, since those all have an alpha of 0xFF.
        uint8_t* p = GR_Texture_ReadPixels(GR_Texture_GetD3D(id), 0, 0, 1, 1);
        uint32_t v = 0;
        if (p)
            std::memcpy(&v, p, 4);
        delete[] p;
        return v;
    }
    static bool Ready(int32_t id) {
        const TexturePage* p = GR_Texture_Entry(id);
        // A texture alone proves nothing: a page borrowing the fallback image has one too, so the
        // placeholder flag must also be clear.
        return p && p->texture && !p->placeholder;
    }
    JobManager* jobs = nullptr;
    JobManager* saved = nullptr;
};

TEST_F(LoaderTest, PageFileNamesFollowTheirGroup) {
    const int32_t withDirectory = Group("grp_level", kTextureGroup_Dynamic, "pages", ".png");
    const int32_t without = Group("grp_ui", kTextureGroup_Dynamic, "", ".zq");
    // The numbers differ within each case so that a mix-up would show. The first page has index 3
    // in its group and page index 9, and its name takes the 3; the page without a group has 4 and
    // 7, and takes the 7. An empty directory adds no slash.
    struct Case {
        int32_t group, index, pageIndex;
        const char* name;
    } cases[] = {
        {withDirectory, 3, 9, "pages/grp_level_3.png"}, {without, 0, 2, "grp_ui_0.zq"}, {-1, 4, 7, "texture_7.zqtex"}};
    for (const Case& c : cases) {
        TexturePage page;
        page.group = c.group;
        page.indexInGroup = c.index;
        page.pageIndex = c.pageIndex;
        char name[260];
        TextureLoadManager_PageFileName(&page, name, sizeof name);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(LoaderTest, ASynchronousLoadTakesThePageFromTheSaveAreaFirst) {
    const int32_t id = External(0);
    // Both places hold the same name with different colours, green here and red in the game
    // folder, so the pixel tells which one was read.
    g_save["texture_0.zqtex"] = PNGOf(0xFF00FF00u);
    g_bundle["texture_0.zqtex"] = PNGOf(0xFF0000FFu);
    // The fourth argument asks for a synchronous load. No Update runs before the checks below, so
    // reading, decoding and uploading must all be over when the call returns.
    EXPECT_TRUE(TextureLoadManager::RequestTexture(id, false, false, true, true));
    ASSERT_TRUE(Ready(id));
    EXPECT_EQ(Pixel(id), 0xFF00FF00u);
    EXPECT_TRUE(GR_Texture_GetD3D(id)->flags & kTexFlag_Resident) << "uploaded as the request asked";
    const TexturePage* p = GR_Texture_Entry(id);
    EXPECT_EQ(p->width, 2);
    EXPECT_FLOAT_EQ(p->texelWidth, 0.5f);
    EXPECT_EQ(g_TextureLoadManager->pages.count, 0) << "a synchronous request is freed at once";
    // Without a file anywhere the page is marked failed.
    const int32_t missing = External(1);
    EXPECT_FALSE(TextureLoadManager::RequestTexture(missing, false, false, true, true));
    EXPECT_EQ(GR_Texture_Entry(missing)->loadFailed, -1);
}

TEST_F(LoaderTest, AnExternalPageDrawsItsPlaceholderThenItsOwnImage) {
    const std::vector<uint8_t> red = PNGOf(0xFF0000FFu);
    const int32_t placeholder = GR_Texture_CreateFromChunk(red.data(), red.size(), 0);
    // The last field is the id of the page that holds the fallback image, here an ordinary 2 by 2
    // page made from red pixels.
    TPE fallback{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, int16_t(placeholder)};
    g_FallbackTexture = &fallback;
    const int32_t id = External(3);
    // Four pixels wide where the fallback is two, so the width checked at the end can only come
    // from the page's own image.
    g_bundle["texture_3.zqtex"] = PNGOf(0xFF00FF00u, 4, 2);
    TexturePage* got = GR_Texture_Get(id, false, false, false, true);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->placeholder);
    EXPECT_EQ(got->texture, GR_Texture_GetD3D(placeholder));
    EXPECT_EQ(g_TextureLoadManager->pages.count, 1) << "its load is queued";
    // The file is read on a worker: one frame later the page still borrows.
    TextureLoadManager::Update();
    EXPECT_TRUE(GR_Texture_Get(id, false, false, false, true)->placeholder);
    EXPECT_EQ(g_TextureLoadManager->pages.count, 1) << "a second draw queues nothing more";
    ASSERT_TRUE(Until([&] { return g_TextureLoadManager->pages.count == 0; }));
    ASSERT_TRUE(Ready(id));
    EXPECT_EQ(Pixel(id), 0xFF00FF00u);
    EXPECT_EQ(GR_Texture_Entry(id)->width, 4);
    EXPECT_EQ(GR_Texture_Entry(id)->loadFailed, 0);
    // The texture points back at this page's id, so it is no longer the one shared with the
    // placeholder.
    EXPECT_EQ(GR_Texture_GetD3D(id)->textureId, id);
}

TEST_F(LoaderTest, WithImplicitLoadingOffOnlyInternalGroupsLoadOnDemand) {
    const int32_t plain = Group("grp_level", kTextureGroup_Default);
    const int32_t internal = Group("__ZQ__fonts", kTextureGroup_Default);
    const int32_t a = External(0, plain), b = External(1, internal);
    // The group's name doesn't set this by itself, as External leaves the flag alone; when a data
    // file is loaded, its pages get it there.
    GR_Texture_Entry(b)->internal = 1;
    g_TextureLoadManager->implicitLoading = 0;
    EXPECT_EQ(GR_Texture_Get(a, false, false, false, true), nullptr);
    EXPECT_EQ(g_TextureLoadManager->pages.count, 0);
    // Only the queue matters here. Neither page has a file, and no Update runs, so both requests
    // are still waiting when TearDown destroys the loader.
    GR_Texture_Get(b, false, false, false, true);
    EXPECT_EQ(g_TextureLoadManager->pages.count, 1);
    // Forced, a page loads whatever the mode.
    TextureLoadManager::RequestTexture(a, false, true, false, true);
    EXPECT_EQ(g_TextureLoadManager->pages.count, 2);
}

TEST_F(LoaderTest, ADynamicGroupLoadsWholeThroughOneRequest) {
    const int32_t g = Group("grp_level", kTextureGroup_Dynamic, "", ".png");
    const int32_t a = External(0, g, 0), b = External(1, g, 1);
    g_bundle["grp_level_0.png"] = PNGOf(0xFF111111u);
    g_bundle["grp_level_1.png"] = PNGOf(0xFF222222u);
    // The status goes from 0, nothing requested, to 1 once the request is queued and 3 when every
    // page is in. An index that is no group gives -1.
    EXPECT_EQ(TextureGroup_GetStatus(g), 0);
    GR_Texture_Get(a, false, false, false, true);
    EXPECT_EQ(g_TextureLoadManager->groups.count, 1);
    EXPECT_EQ(g_TextureLoadManager->pages.count, 2) << "a page request for each page of the group";
    EXPECT_EQ(TextureGroup_GetStatus(g), 1);
    GR_Texture_Get(b, false, false, false, true);
    GR_Texture_Get(a, false, false, false, true);
    EXPECT_EQ(g_TextureLoadManager->groups.count, 1) << "drawing again in the same frame queues nothing";
    ASSERT_TRUE(Until([&] { return g_TextureLoadManager->groups.count == 0; }));
    EXPECT_TRUE(Ready(a) && Ready(b));
    EXPECT_EQ(Pixel(b), 0xFF222222u);
    EXPECT_EQ(TextureGroup_GetStatus(g), 3);
    EXPECT_TRUE(TextureLoadManager::RequestTexture(a, false, false, false, true)) << "a loaded group answers ready";
    // Releasing a page clears the group's loaded flag.
    GR_Texture_Release(a);
    EXPECT_FALSE(g_TextureGroups[size_t(g)].loaded);
    EXPECT_EQ(TextureGroup_GetStatus(-1), -1);
}

TEST_F(LoaderTest, CancellingAGroupWhileItLoadsEndsItsRequestsAsCancelled) {
    const int32_t g = Group("grp_level", kTextureGroup_Dynamic, "", ".png");
    const int32_t a = External(0, g, 0), b = External(1, g, 1);
    g_bundle["grp_level_0.png"] = PNGOf(0xFF111111u);
    g_bundle["grp_level_1.png"] = PNGOf(0xFF222222u);
    GR_Texture_Get(a, false, false, false, true);
    TextureLoadManager::Update(); // the reads start
    TextureLoadManager::CancelGroup(g);
    std::set<int32_t> cancelled;
    bool dataKept = false, groupCancelled = false;
    // The condition also observes: cancelled requests stay in the lists only until a later frame
    // frees them, so they have to be caught between two Updates. The results are gathered in a set
    // and sticky flags because one request may be seen in several rounds.
    ASSERT_TRUE(Until([&] {
        // The lists are walked under the loader's own lock. It is released when the lambda
        // returns, before Until calls Update.
        std::lock_guard<std::recursive_mutex> hold(g_TextureLoadManager->lock);
        for (TexturePageRequest* r = g_TextureLoadManager->pages.head; r; r = r->next)
            if (r->state.load() == kPageRequest_Cancelled) {
                cancelled.insert(r->textureId);
                dataKept |= r->data != nullptr || r->pixels != nullptr;
            }
        for (TextureGroupRequest* r = g_TextureLoadManager->groups.head; r; r = r->next)
            groupCancelled |= r->cancelled && r->state.load() == kGroupRequest_Cancelled;
        return g_TextureLoadManager->pages.count == 0 && g_TextureLoadManager->groups.count == 0;
    }));
    EXPECT_EQ(cancelled, (std::set<int32_t>{a, b}));
    EXPECT_FALSE(dataKept) << "a cancelled request frees its file data";
    EXPECT_TRUE(groupCancelled);
    EXPECT_FALSE(Ready(a) || Ready(b));
    // Cancelling isn't failing: loadFailed stays 0, where a page with a missing or broken image
    // gets -1.
    EXPECT_EQ(GR_Texture_Entry(a)->loadFailed, 0);
    EXPECT_FALSE(g_TextureGroups[size_t(g)].loaded);
}

TEST_F(LoaderTest, APageWhoseImageIsBrokenFailsAndKeepsItsPlaceholder) {
    const std::vector<uint8_t> red = PNGOf(0xFF0000FFu);
    const int32_t placeholder = GR_Texture_CreateFromChunk(red.data(), red.size(), 0);
    TPE fallback{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, int16_t(placeholder)};
    g_FallbackTexture = &fallback;
    const int32_t id = External(4);
    std::vector<uint8_t> broken = PNGOf(0xFF00FF00u, 32, 32);
    // Two ways to fail: this file still starts as a PNG but ends halfway, while the other has no
    // image format's start at all.
    broken.resize(broken.size() / 2);
    g_bundle["texture_4.zqtex"] = broken;
    const int32_t junk = External(5);
    g_bundle["texture_5.zqtex"] = {'J', 'U', 'N', 'K', 1, 2, 3};
    testing::internal::CaptureStdout();
    GR_Texture_Get(id, false, false, false, true);
    GR_Texture_Get(junk, false, false, false, true);
    ASSERT_TRUE(Until([&] { return g_TextureLoadManager->pages.count == 0; }));
    testing::internal::GetCapturedStdout();
    for (int32_t page : {id, junk}) {
        EXPECT_EQ(GR_Texture_Entry(page)->loadFailed, -1) << page;
        EXPECT_FALSE(Ready(page)) << page;
        TexturePage* drawn = GR_Texture_Get(page, false, false, false, true);
        ASSERT_NE(drawn, nullptr);
        EXPECT_TRUE(drawn->placeholder) << page;
    }
    TextureLoadManager::Update();
}

TEST_F(LoaderTest, ImageRequestsPostTheirOutcomeAsAnEvent) {
    // Static, like the other locals the hooks use, because lambdas without captures can reach only
    // those. Sprite 7 exists and sprite 8 doesn't, which is what separates the first two cases.
    static std::atomic<int32_t> liveSprite{7};
    g_TextureHost.spriteExists = [](int32_t sprite) { return sprite == liveSprite.load(); };
    static std::vector<std::pair<uint32_t, uint32_t>> pageSizes;
    // The sprite's side takes the page images' file data over.
    g_TextureHost.spriteFinishLoad = [](int32_t, ImageLoadRequest* r) {
        pageSizes.clear();
        // Notes each page's size, or 0 by 0 for one without pixels. The file data is this hook's
        // to free, and the slot is set to null so the request keeps no pointer to a freed block.
        for (int32_t i = 0; i < r->pageCount; ++i) {
            pageSizes.push_back({r->pagePixels && r->pagePixels[i] ? uint32_t(r->pageWidths[i]) : 0u,
                                 r->pagePixels && r->pagePixels[i] ? uint32_t(r->pageHeights[i]) : 0u});
            MemoryManager::Free(r->pageData[i]);
            r->pageData[i] = nullptr;
        }
        return true;
    };
    // Each case lists the statuses expected: 0 for success, -2 for a failed request, -3 when the
    // sprite or the skeleton data is missing. A cancelled request posts no event at all, hence the
    // empty list.
    struct Case {
        const char* what;
        int32_t sprite;
        uint32_t state; // where the creator leaves the request
        bool cancelled, failed;
        std::vector<int32_t> statuses;
    } cases[] = {
        {"finished", 7, kImageRequest_Finish, false, false, {0}},
        {"the sprite was deleted before completion", 8, kImageRequest_Finish, false, false, {-3}},
        {"failed", 7, kImageRequest_Finish, false, true, {-2}},
        {"cancelled", 7, kImageRequest_Finish, true, false, {}},
        {"a skeleton request without skeleton data", 7, kImageRequest_LoadPages, false, false, {-3}},
    };
    for (const Case& c : cases) {
        g_events.clear();
        auto* r = new ImageLoadRequest("hero.png", c.sprite, -2, 0, 0, true);
        EXPECT_EQ(r->frameCount, 0);
        TextureLoadManager::ProcessFileRequest(r, true);
        ASSERT_EQ(r->state.load(), kImageRequest_WaitCreator);
        // The test acts as the request's creator, for which the loader waits in this state. The
        // flags are set before the state is stored, as the new state is what lets the loader go
        // on. Once the queue is empty the request must not be touched again.
        r->cancelled = c.cancelled;
        r->failed = c.failed;
        r->state.store(c.state);
        ASSERT_TRUE(Until([&] { return g_TextureLoadManager->images.count == 0; })) << c.what;
        std::vector<int32_t> statuses;
        for (const Event& e : g_events) {
            statuses.push_back(e.status);
            EXPECT_EQ(e.file, "hero.png");
            EXPECT_EQ(e.id, c.sprite);
            EXPECT_EQ(e.http, 200);
        }
        EXPECT_EQ(statuses, c.statuses) << c.what;
    }
    // A skeleton sprite's atlas pages: one from the save area at once, one from the game folder on a worker, one
    // missing; each found page decoded on a worker under one task token.
    g_events.clear();
    // Changing the file maps is allowed here because the loop above has drained the queue, so no
    // worker is reading them. The found pages differ in size, 4 by 2 and 3 by 5, which shows that
    // results land in the order of the names.
    g_save["atlas_0.png"] = PNGOf(0xFF123456u, 4, 2);
    const std::vector<uint32_t> px(3 * 5, 0xFF00FF00u);
    g_bundle["atlas_1.png"] = Qoif_Encode(px.data(), 3, 5);
    auto* r = new ImageLoadRequest("hero.json", 7, 1, 0, 0, true);
    const char* names[] = {"atlas_0.png", "atlas_1.png", "atlas_2.png"};
    r->SetPageImages(names, 3);
    static int kit;
    // Any address that isn't null will do as skeleton data, since nothing in the test looks inside
    // it. Without it the request ends with -3, as in the last case above.
    r->skeletonKit = &kit;
    static bool kitFreed;
    kitFreed = false;
    g_TextureHost.freeSkeletonData = [](void*) { kitFreed = true; };
    TextureLoadManager::ProcessFileRequest(r, true);
    r->state.store(kImageRequest_LoadPages);
    ASSERT_TRUE(Until([&] { return g_TextureLoadManager->images.count == 0; }));
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].status, 0);
    EXPECT_EQ(pageSizes, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 2}, {3, 5}, {0, 0}}));
    EXPECT_FALSE(kitFreed) << "handed over to the sprite";
}

TEST_F(LoaderTest, RequestIdsRestartAtZero) {
    TextureLoadManager* m = g_TextureLoadManager;
    // The largest id is still handed out, and the one after it is 0, so the counter never
    // overflows into negative ids. Requests made directly like this belong to the test, which
    // deletes them.
    m->nextPageId = INT32_MAX;
    TexturePageRequest* a = m->NewPageRequest(0, true);
    TexturePageRequest* b = m->NewPageRequest(0, true);
    EXPECT_EQ(a->id, INT32_MAX);
    EXPECT_EQ(b->id, 0);
    delete a;
    delete b;
    m->nextGroupId = INT32_MAX;
    delete m->NewGroupRequest(0, true);
    TextureGroupRequest* g = m->NewGroupRequest(0, true);
    EXPECT_EQ(g->id, 0);
    delete g;
}

TEST_F(LoaderTest, ManyPagesLoadTogetherOnFourWorkers) {
    constexpr int kPages = 24;
    std::vector<int32_t> ids;
    for (int i = 0; i < kPages; ++i) {
        ids.push_back(External(i));
        // A different colour for each page, so an image delivered to the wrong one is noticed. For
        // i = 1 it is 0xFF000AFE: 10 in the green byte and 254 in the red. With i up to 23 the
        // product reaches 230 and stays within its byte.
        const uint32_t colour = 0xFF000000u | uint32_t(i * 10) << 8 | uint32_t(255 - i);
        const std::string name = "texture_" + std::to_string(i) + ".zqtex";
        // Odd pages use the engine's own format and even ones PNG, so both decoders are at work at
        // the same time.
        if (i % 2) {
            std::vector<uint32_t> px(16 * 16, colour);
            g_bundle[name] = Qoif_Encode(px.data(), 16, 16);
        } else {
            g_bundle[name] = PNGOf(colour, 16, 16);
        }
    }
    // All the pages are requested before the first Update, so the whole set is queued when the
    // workers begin.
    for (int32_t id : ids)
        GR_Texture_Get(id, false, false, false, true);
    ASSERT_TRUE(Until([&] { return g_TextureLoadManager->pages.count == 0; }));
    for (int i = 0; i < kPages; ++i) {
        ASSERT_TRUE(Ready(ids[size_t(i)])) << i;
        EXPECT_EQ(Pixel(ids[size_t(i)]), 0xFF000000u | uint32_t(i * 10) << 8 | uint32_t(255 - i)) << i;
    }
}

} // namespace
