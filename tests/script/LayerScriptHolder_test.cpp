// The collector holder of a layer's script and effect values: a method stored only in a layer survives
// collections while the layer lives, and is collected once the layer's contents are released.
#include <gtest/gtest.h>

#include "rooms/CRoom.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerDraw.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "script/ScriptMethod.h"
#include "tests/script/ValuesFixture.h"

namespace {

using LayerScriptHolderTest = ValuesTest;

TEST_F(LayerScriptHolderTest, AMethodHeldOnlyByALayerSurvivesUntilTheLayerGoes) {
    LayerPools_Init();
    CRoom* room = Room_New();
    CLayer* layer = Room_CreateLayer(room, 0, "l", kLayerType_Room);
    RValue method = RValue_Undefined();
    RValue_NewMethod(&method);
    ScriptObject* obj = method.obj;
    Layer_SetEndScript(layer, method);
    EXPECT_NE(layer->scriptHolder, nullptr) << "a struct value makes the holder";
    EXPECT_TRUE(Layer_HasEndScript(layer));
    RValue_Free(&method);
    RValue effect = NewStruct();
    ScriptObject* fx = effect.obj;
    Layer_SetEffect(layer, effect);
    RValue_Free(&effect);
    for (int g = 0; g < 3; ++g) GC_Step(g);
    EXPECT_TRUE(Alive(obj)) << "kept by the layer's holder";
    EXPECT_TRUE(Alive(fx));
    // Undefined clears the effect and keeps the holder.
    Layer_SetEffect(layer, RValue_Undefined());
    EXPECT_NE(layer->scriptHolder, nullptr);
    Room_Delete(room);  // releases the layer's contents and its holder
    for (int g = 0; g < 3; ++g) GC_Step(g);
    GC_Step(2);
    EXPECT_FALSE(Alive(obj));
    EXPECT_FALSE(Alive(fx));
    LayerScriptInstance_Forget();
}

}  // namespace
