// The 2-D view: the visible area of a rectangle and an angle, and the view read back from the matrices GR_SetView
// makes (and from a perspective projection).
#include <cmath>

#include "core/Matrix.h"
#include "rooms/CRoom.h"
#include "tests/graphics/GraphicsFixture.h"

namespace {

void ExpectArea(float left, float top, float right, float bottom, float tolerance = 1e-3f) {
    EXPECT_NEAR(g_View.visible[0], left, tolerance);
    EXPECT_NEAR(g_View.visible[1], top, tolerance);
    EXPECT_NEAR(g_View.visible[2], right, tolerance);
    EXPECT_NEAR(g_View.visible[3], bottom, tolerance);
}

TEST(ViewCullRect, TheAreaOfARectangleTurnedAboutItsCentre) {
    GR_SetViewCullRect(0, 0, 640, 480, 0);
    ExpectArea(-0.999f, -0.999f, 640.999f, 480.999f);
    GR_SetViewCullRect(0, 0, 640, 480, 0.0009f);
    ExpectArea(-0.999f, -0.999f, 640.999f, 480.999f);
    GR_SetViewCullRect(0, 0, 640, 480, 90);
    ExpectArea(80, -80, 560, 560, 0.01f);
    GR_SetViewCullRect(10, 20, 100, 100, 45);
    const float half = 50 * std::sqrt(2.0f);
    ExpectArea(60 - half, 70 - half, 60 + half, 70 + half, 0.01f);
}

using ViewTest = GraphicsTest;

// A 2-D camera's matrices: a look-at from 16,000 in front of the rectangle's centre with the up vector turned by
// the angle, and an orthographic projection of its size (room y and clip y growing together).
void CameraMatrices(float x, float y, float width, float height, float angle, Matrix* view, Matrix* projection) {
    const float a = -angle * 0.017453292f;
    const Vector3 eye = {x + width / 2, y + height / 2, -16000}, focus = {x + width / 2, y + height / 2, 0};
    const Vector3 up = {std::sin(a), std::cos(a), 0};
    Matrix_LookAt(view, &eye, &focus, &up);
    Matrix_Ortho(projection, width, height, 0, 32000);
}

TEST_F(ViewTest, TheViewOfACamerasMatricesComesBack) {
    struct Case {
        float x, y, width, height, angle;
    } cases[] = {{0, 0, 640, 480, 0}, {100, 50, 320, 240, 0}, {-30, 20, 200, 100, 30}, {5, 5, 64, 48, 270}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Matrix view, projection;
        CameraMatrices(c.x, c.y, c.width, c.height, c.angle, &view, &projection);
        g_View = GR_ViewState{};
        GR_ExtractViewFromMatrices(&view, &projection, nullptr, nullptr);
        EXPECT_NEAR(g_View.x, c.x, 0.01f);
        EXPECT_NEAR(g_View.y, c.y, 0.01f);
        EXPECT_NEAR(g_View.width, c.width, 0.01f);
        EXPECT_NEAR(g_View.height, c.height, 0.01f);
        // The angle read back turns the other way round (the area it gives is the same).
        EXPECT_NEAR(std::fmod(g_View.angle + 360.0f, 360.0f), std::fmod(360.0f - c.angle, 360.0f), 0.01f);
        const GR_ViewState fromMatrices = g_View;
        GR_SetViewCullRect(c.x, c.y, c.width, c.height, c.angle);
        ExpectArea(fromMatrices.visible[0], fromMatrices.visible[1], fromMatrices.visible[2], fromMatrices.visible[3],
                   0.05f);
    }
    // The inverses a caller passes are used as they are.
    Matrix view, projection;
    CameraMatrices(0, 0, 640, 480, 0, &view, &projection);
    Matrix inverseView = view, inverseViewProjection;
    ASSERT_TRUE(Matrix_Inverse(&inverseView));
    Matrix_Multiply(&inverseViewProjection, &view, &projection);
    ASSERT_TRUE(Matrix_Inverse(&inverseViewProjection));
    inverseView.m[12] += 10;
    GR_ExtractViewFromMatrices(&view, &projection, &inverseView, &inverseViewProjection);
    EXPECT_NEAR(g_View.x, 10, 0.01f);
}

TEST_F(ViewTest, SetViewRecordsTheViewAndMakesItsMatrices) {
    GR_SetView(10, 20, 64, 48, 0);
    EXPECT_EQ(g_View.x, 10);
    EXPECT_EQ(g_View.height, 48);
    ExpectArea(9.001f, 19.001f, 74.999f, 68.999f);
    // A room point maps to clip space with y pointing down the screen.
    const Matrix& m = g_GRState.matrices[kMatrix_WorldViewProjection];
    auto clip = [&m](float x, float y, int c) { return x * m(0, c) + y * m(1, c) + m(3, c); };
    EXPECT_NEAR(clip(10, 20, 0), -1, 1e-5);
    EXPECT_NEAR(clip(10, 20, 1), 1, 1e-5);
    EXPECT_NEAR(clip(74, 68, 0), 1, 1e-5);
    EXPECT_NEAR(clip(74, 68, 1), -1, 1e-5);
}

TEST_F(ViewTest, APerspectiveProjectionShowsTheWholeRoom) {
    Matrix view, projection;
    Matrix_Identity(&view);
    Matrix_PerspectiveFov(&projection, 1.0f, 1.5f, 1, 1000);
    g_CurrentRoomIndex = -1;
    GR_ExtractViewFromMatrices(&view, &projection, nullptr, nullptr);
    EXPECT_EQ(g_View.width, 1.0f) << "no room: 1 x 1";
    ExpectArea(-0.999f, -0.999f, 1.999f, 1.999f);
    CRoom* room = Room_New();
    room->width = 800;
    room->height = 600;
    ASSERT_TRUE(RoomList_Resize(&KeptRooms, 1));
    KeptRooms.items[0] = room;
    g_CurrentRoomIndex = 0;
    GR_ExtractViewFromMatrices(&view, &projection, nullptr, nullptr);
    ExpectArea(-0.999f, -0.999f, 800.999f, 600.999f);
    EXPECT_EQ(g_View.angle, 0.0f);
    g_CurrentRoomIndex = -1;
    KeptRooms.items[0] = nullptr;
    Room_Delete(room);
    RoomList_Resize(&KeptRooms, 0);
}

TEST(MatrixInverse, InvertsOrRefusesASingularMatrix) {
    Matrix m;
    Matrix_Build(&m, 3, -4, 5, 0.3f, -0.7f, 1.1f, 2, 0.5f, 4);
    Matrix inverse = m, product;
    ASSERT_TRUE(Matrix_Inverse(&inverse));
    Matrix_Multiply(&product, &m, &inverse);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;
    Matrix singular{};
    singular.m[0] = singular.m[5] = 1;  // rank 2
    const Matrix before = singular;
    EXPECT_FALSE(Matrix_Inverse(&singular));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(singular.m[i], before.m[i]);
}

}  // namespace
