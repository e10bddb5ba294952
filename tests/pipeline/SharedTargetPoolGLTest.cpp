// The process-wide pool of full-size targets, exercised directly on real GL contexts.
#include "pipeline/SharedTargetPool.h"
#include "tools/hostlib/GLStateCheck.h"
#include "tools/hostlib/HeadlessGL.h"

#include <gtest/gtest.h>

namespace {

// Two contexts live for the whole suite. Each test starts with first_ current and must end with
// the pool empty, because its entries outlive a single test.
class SharedTargetPoolGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        first_ = hostlib::HeadlessGLContext::create(&error);
        second_ = hostlib::HeadlessGLContext::create(&error);
        ASSERT_TRUE(first_ && second_) << error;
        ASSERT_TRUE(first_->makeCurrent());
        // The functions are loaded once, with first_ current, and the tests call them on second_
        // as well.
        ASSERT_TRUE(hostlib::loadGLFunctions(&error)) << error;
    }
    static void TearDownTestSuite()
    {
        hostlib::HeadlessGLContext::clearCurrent();
        first_.reset();
        second_.reset();
    }
    void SetUp() override { ASSERT_TRUE(first_->makeCurrent()); }
    void TearDown() override
    {
        // Every test leaves the pool as it found it.
        EXPECT_EQ(fx::sharedTargetCount(), 0u);
        // A test that drops a last reference on the wrong context must go back to the owning one
        // and use the pool there before it ends.
        EXPECT_EQ(fx::sharedTargetsAwaitingDeletion(), 0u);
    }

    static std::unique_ptr<hostlib::HeadlessGLContext> first_, second_;
};

std::unique_ptr<hostlib::HeadlessGLContext> SharedTargetPoolGLTest::first_;
std::unique_ptr<hostlib::HeadlessGLContext> SharedTargetPoolGLTest::second_;

TEST_F(SharedTargetPoolGLTest, SlotsOfOneSizeShareOneTexture)
{
    fx::SharedTargetSlot a = nullptr, b = nullptr;
    ASSERT_TRUE(fx::acquireSharedTarget(a, 64, 32));
    ASSERT_TRUE(fx::acquireSharedTarget(b, 64, 32));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(fx::sharedTargetCount(), 1u);
    // The name is kept in a local because releasing a slot sets it to null.
    const GLuint texture = a->target.GetTextureID();

    fx::releaseSharedTarget(a);
    EXPECT_EQ(a, nullptr);
    EXPECT_TRUE(glIsTexture(texture)) << "released while another slot holds it";
    fx::releaseSharedTarget(b);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(fx::sharedTargetCount(), 0u);
}

TEST_F(SharedTargetPoolGLTest, AcquiringAgainWithTheSameKeyKeepsTheCount)
{
    fx::SharedTargetSlot slot = nullptr;
    ASSERT_TRUE(fx::acquireSharedTarget(slot, 40, 30));
    fx::SharedTarget* entry = slot;
    // The slot already holds this entry. If the call counted it again, the single release below
    // would leave one reference behind.
    ASSERT_TRUE(fx::acquireSharedTarget(slot, 40, 30));
    EXPECT_EQ(slot, entry);
    EXPECT_EQ(entry->references, 1);
    fx::releaseSharedTarget(slot);
}

TEST_F(SharedTargetPoolGLTest, AnotherSizeGetsAnotherEntryAndLeavesTheFirstAlone)
{
    fx::SharedTargetSlot a = nullptr, b = nullptr, c = nullptr;
    ASSERT_TRUE(fx::acquireSharedTarget(a, 64, 32));
    ASSERT_TRUE(fx::acquireSharedTarget(b, 64, 32));
    ASSERT_TRUE(fx::acquireSharedTarget(c, 32, 16));
    EXPECT_NE(c, a);
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(c->width, 32);
    EXPECT_EQ(c->height, 16);
    EXPECT_EQ(fx::sharedTargetCount(), 2u);
    // The loop goes over pointers so that the release nulls the real slots, not copies.
    for (fx::SharedTargetSlot* slot : {&a, &b, &c})
        fx::releaseSharedTarget(*slot);
}

TEST_F(SharedTargetPoolGLTest, ASoleHolderThatChangesSizeFreesTheOldTexture)
{
    fx::SharedTargetSlot slot = nullptr;
    ASSERT_TRUE(fx::acquireSharedTarget(slot, 64, 32));
    const GLuint oldTexture = slot->target.GetTextureID();
    // The slot was the only holder of 64x32, so moving it to 48x32 drops that entry's count to
    // zero. Its context is current, so the texture goes at once and one entry remains.
    ASSERT_TRUE(fx::acquireSharedTarget(slot, 48, 32));
    EXPECT_FALSE(glIsTexture(oldTexture));
    EXPECT_EQ(fx::sharedTargetCount(), 1u);
    EXPECT_EQ(slot->width, 48);
    fx::releaseSharedTarget(slot);
}

TEST_F(SharedTargetPoolGLTest, EntriesAreNeverSharedAcrossContexts)
{
    fx::SharedTargetSlot onFirst = nullptr, onSecond = nullptr;
    ASSERT_TRUE(fx::acquireSharedTarget(onFirst, 64, 32));
    ASSERT_TRUE(second_->makeCurrent());
    ASSERT_TRUE(fx::acquireSharedTarget(onSecond, 64, 32));
    EXPECT_NE(onFirst, onSecond);
    EXPECT_EQ(fx::sharedTargetCount(), 2u);
    // Each slot is released under the context it was acquired on, so neither texture has to wait
    // for deletion.
    fx::releaseSharedTarget(onSecond);
    ASSERT_TRUE(first_->makeCurrent());
    fx::releaseSharedTarget(onFirst);
}

TEST_F(SharedTargetPoolGLTest, ReleasingEmptyOrTwiceChangesNothing)
{
    fx::SharedTargetSlot empty = nullptr;
    fx::releaseSharedTarget(empty);
    fx::SharedTargetSlot a = nullptr, b = nullptr;
    ASSERT_TRUE(fx::acquireSharedTarget(a, 20, 20));
    ASSERT_TRUE(fx::acquireSharedTarget(b, 20, 20));
    fx::releaseSharedTarget(a);
    // The first release nulled a, so this one has no entry to count down. Otherwise b's count
    // would fall from 1 to 0 while b still points at the entry.
    fx::releaseSharedTarget(a);
    EXPECT_EQ(b->references, 1);
    fx::releaseSharedTarget(b);
}

TEST_F(SharedTargetPoolGLTest, LastReferenceDroppedUnderAnotherContextWaitsForItsOwn)
{
    fx::SharedTargetSlot slot = nullptr;
    ASSERT_TRUE(fx::acquireSharedTarget(slot, 64, 32));
    const GLuint texture = slot->target.GetTextureID();

    // The other context has an object under the same name: it must survive.
    ASSERT_TRUE(second_->makeCurrent());
    GLuint bystander = 0;
    // The contexts number their textures separately, so names are generated here until one reaches
    // the pool's name. Passing over it would fail the assertion below.
    while (bystander < texture)
        glGenTextures(1, &bystander);
    ASSERT_EQ(bystander, texture) << "could not line up texture names";
    // A generated name becomes a texture only when first bound; without this glIsTexture would be
    // false whatever the release did.
    glBindTexture(GL_TEXTURE_2D, bystander);
    glBindTexture(GL_TEXTURE_2D, 0);

    fx::releaseSharedTarget(slot);
    EXPECT_TRUE(glIsTexture(bystander)) << "deleted a name in the wrong context";
    EXPECT_EQ(fx::sharedTargetCount(), 0u);
    EXPECT_EQ(fx::sharedTargetsAwaitingDeletion(), 1u);
    // The second context stays in use for later tests, so its textures are removed here. Names
    // that were generated but never bound are no textures to glIsTexture and are skipped.
    for (GLuint name = 1; name <= bystander; ++name)
        if (glIsTexture(name))
            glDeleteTextures(1, &name);

    ASSERT_TRUE(first_->makeCurrent());
    fx::SharedTargetSlot unrelated = nullptr;
    fx::releaseSharedTarget(unrelated);  // any pool use on the owning context finishes the job
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(SharedTargetPoolGLTest, FailedCreationLeavesTheSlotEmpty)
{
    fx::SharedTargetSlot slot = nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // One texel over the context's own limit, so the size is refused on every driver.
    EXPECT_FALSE(fx::acquireSharedTarget(slot, maxSize + 1, 16));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
