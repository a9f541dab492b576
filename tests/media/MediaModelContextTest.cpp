// The media model context and its parsers over scripted models: choosing the
// parser by file kind, refusals, switching between normal play and trick
// play with the current frame and streams, and closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "framework/GnpReference.h"
#include "framework/ZembException.h"
#include "players/media/MediaModelContext.h"
#include "players/media/MediaModelInterface.h"
#include "players/media/MediaOpenRequest.h"
#include "players/media/MediaParser.h"

namespace {

// What the scripted models of one reference do and what happened to them.
struct Script {
    bool openAnswer = true;
    bool throwOnOpen = false;
    int32_t frame = 0;
    std::vector<std::string> calls;
    int made = 0;
    int deleted = 0;
};

class ScriptedModel : public MediaModelInterface {
public:
    explicit ScriptedModel(Script& script) : script_(script) { ++script_.made; }
    ~ScriptedModel() override { ++script_.deleted; }

    bool open(const std::string& fileName, int32_t startFrame, MediaModelInterface* other,
              int32_t direction) override {
        script_.calls.push_back("open " + fileName + " " + std::to_string(startFrame) + " " +
                                (other != nullptr ? "other" : "none") + " " + std::to_string(direction));
        if (script_.throwOnOpen) throw ZembException("scripted failure");
        return script_.openAnswer;
    }
    bool close() override {
        script_.calls.push_back("close");
        return true;
    }
    void seekToFrame(int32_t frame) override {
        script_.calls.push_back("seekToFrame " + std::to_string(frame) + " streams " +
                                std::to_string(getAudioStream()) + "," + std::to_string(getVideoStream()));
    }
    void seek(double percent) override { script_.calls.push_back("seek " + std::to_string(int(percent))); }
    int32_t currentFrame(int32_t) override { return script_.frame; }
    double timeSeconds(int32_t) override { return 0.0; }
    double duration(int32_t) override { return 0.0; }

private:
    Script& script_;
};

class ScriptedReference : public GnpReference {
public:
    explicit ScriptedReference(Script& script, bool makesModels = true) : script_(script), models_(makesModels) {}
    GraphNodePattern* getGraphNodePattern() override {
        if (!models_) return new GraphNode();
        return new ScriptedModel(script_);
    }

private:
    Script& script_;
    bool models_;
};

MediaOpenRequest request(const std::string& name, int32_t kind) {
    MediaOpenRequest r;
    r.setFileName(name);
    r.setFileType(kind);
    return r;
}

struct Kinds {
    Kinds() {
        avi.addObjectPointer("playModel", new ScriptedReference(aviPlay));
        avi.addObjectPointer("trickPlayModel", new ScriptedReference(aviTrick));
        mp4.addObjectPointer("playModel", new ScriptedReference(mp4Play));
        context.addObjectPointer("aviParser", &avi);
        context.addObjectPointer("mpeg4Parser", &mp4);
    }
    Script aviPlay, aviTrick, mp4Play;
    MediaParser avi, mp4;
    MediaModelContext context;
    media_test::TestPool pool;
};

}  // namespace

TEST(MediaModelContext, ChoosesTheParserByFileKind) {
    Kinds k;
    for (int32_t kind : {1, 3, -1}) EXPECT_FALSE(k.context.open(request("a.avi", kind), &k.pool.pool));
    EXPECT_EQ(k.aviPlay.made + k.mp4Play.made, 0);
    EXPECT_FALSE(k.context.seek(10));
    EXPECT_FALSE(k.context.play());
    EXPECT_FALSE(k.context.trickPlay(1000058));
    EXPECT_FALSE(k.context.close());
    EXPECT_EQ(k.context.getCurrentModel(), nullptr);

    ASSERT_TRUE(k.context.open(request("b.mp4", 2), &k.pool.pool));
    EXPECT_EQ(k.context.getActiveParser(), &k.mp4);
    EXPECT_EQ(k.context.getMode(), 1);
    EXPECT_EQ(k.mp4Play.calls, std::vector<std::string>{"open b.mp4 0 none 0"});
    EXPECT_EQ(k.context.getCurrentModel()->getMemoryBufferPool(), &k.pool.pool);
    EXPECT_FALSE(k.context.open(request("c.avi", 0), &k.pool.pool));  // one movie at a time
    EXPECT_EQ(k.aviPlay.made, 0);
    EXPECT_TRUE(k.context.seek(40));
    EXPECT_EQ(k.mp4Play.calls.back(), "seek 40");
    // No trick-play model for MP4 here: refused, normal play goes on.
    EXPECT_FALSE(k.context.trickPlay(1000058));
    EXPECT_EQ(k.context.getMode(), 1);
    EXPECT_TRUE(k.context.close());
    EXPECT_EQ(k.mp4Play.deleted, 1);
    EXPECT_EQ(k.context.getMode(), 0);

    // A kind whose parser is not wired is refused.
    MediaModelContext lonely;
    lonely.addObjectPointer("aviParser", &k.avi);
    EXPECT_FALSE(lonely.open(request("d.mp4", 2), &k.pool.pool));
}

// Into trick play at the play model's frame with its streams, back at the
// trick-play model's frame with its streams; each way only from the other.
TEST(MediaModelContext, SwitchesBetweenPlayAndTrickPlay) {
    Kinds k;
    ASSERT_TRUE(k.context.open(request("movie.avi", 0), &k.pool.pool));
    EXPECT_FALSE(k.context.play());
    MediaModelInterface* play = k.avi.getPlayModel();
    play->setAudioStream(0);
    play->setVideoStream(0);
    k.aviPlay.frame = 120;
    ASSERT_TRUE(k.context.trickPlay(1000059));
    EXPECT_EQ(k.context.getMode(), 2);
    MediaModelInterface* trick = k.context.getCurrentModel();
    EXPECT_EQ(trick, k.avi.getTrickPlayModel());
    EXPECT_EQ(k.aviTrick.calls.back(), "open movie.avi 120 other 1000059");
    EXPECT_EQ(trick->getAudioStream(), 0);
    EXPECT_FALSE(k.context.trickPlay(1000058));  // a change of direction goes through normal play

    trick->setAudioStream(-1);
    k.aviTrick.frame = 500;
    ASSERT_TRUE(k.context.play());
    EXPECT_EQ(k.context.getMode(), 1);
    EXPECT_EQ(k.aviPlay.calls.back(), "seekToFrame 500 streams -1,0");
    EXPECT_TRUE(k.context.trickPlay(1000058));
    EXPECT_EQ(k.aviTrick.made, 1);  // made once, opened at every entry
    EXPECT_EQ(k.aviTrick.calls.size(), 2u);

    EXPECT_TRUE(k.context.close());
    EXPECT_EQ(k.aviPlay.calls.back(), "close");
    EXPECT_EQ(k.aviTrick.calls.back(), "close");
    EXPECT_EQ(k.aviPlay.deleted + k.aviTrick.deleted, 2);
    EXPECT_EQ(k.avi.getFileName(), "");
}

// A trick-play model that refuses or throws leaves normal play current.
TEST(MediaModelContext, RefusedTrickPlayKeepsNormalPlay) {
    Kinds k;
    ASSERT_TRUE(k.context.open(request("movie.avi", 0), &k.pool.pool));
    MediaModelInterface* play = k.context.getCurrentModel();
    k.aviTrick.openAnswer = false;
    EXPECT_FALSE(k.context.trickPlay(1000058));
    EXPECT_EQ(k.context.getCurrentModel(), play);
    k.aviTrick.throwOnOpen = true;
    EXPECT_FALSE(k.context.trickPlay(1000058));
    EXPECT_EQ(k.context.getCurrentModel(), play);
    EXPECT_EQ(k.context.getMode(), 1);
}

// A play model that refuses a file stays with its parser, not current, and
// opens the next file; a reference that makes no media model opens nothing.
TEST(MediaParser, RefusedOpenKeepsThePlayModel) {
    Kinds k;
    k.aviPlay.openAnswer = false;
    EXPECT_FALSE(k.context.open(request("first.avi", 0), &k.pool.pool));
    EXPECT_EQ(k.context.getActiveParser(), nullptr);
    EXPECT_EQ(k.avi.getMode(), 0);
    MediaModelInterface* kept = k.avi.getPlayModel();
    ASSERT_NE(kept, nullptr);
    k.aviPlay.openAnswer = true;
    EXPECT_TRUE(k.context.open(request("second.avi", 0), &k.pool.pool));
    EXPECT_EQ(k.avi.getPlayModel(), kept);
    EXPECT_EQ(k.aviPlay.made, 1);
    EXPECT_EQ(k.avi.getFileName(), "second.avi");

    // An exception of the model's open reaches the caller.
    k.context.close();
    k.aviPlay.throwOnOpen = true;
    EXPECT_THROW(k.context.open(request("third.avi", 0), &k.pool.pool), ZembException);
    EXPECT_EQ(k.context.getActiveParser(), nullptr);

    Script unused;
    MediaParser odd;
    odd.addObjectPointer("playModel", new ScriptedReference(unused, false));
    EXPECT_FALSE(odd.open("x.avi", &k.pool.pool));
    MediaParser none;
    EXPECT_FALSE(none.open("x.avi", &k.pool.pool));
    EXPECT_FALSE(none.close());
}

TEST(MediaModelContext, LinkErrorsNameTheObject) {
    MediaModelContext context;
    context.setName("models");
    try {
        context.addObjectPointer("mp4Parser", nullptr);
        FAIL() << "no exception";
    } catch (const ConfigurationException& e) {
        EXPECT_EQ(e.getMessage(), "models ::addObjectPointer() :MediaModelContext Unhandled object: mp4Parser");
    }
    GraphNode other;
    EXPECT_THROW(context.addObjectPointer("aviParser", &other), ConfigurationException);
    MediaParser parser;
    parser.setName("p");
    try {
        parser.addObjectPointer("model", nullptr);
        FAIL() << "no exception";
    } catch (const ConfigurationException& e) {
        EXPECT_EQ(e.getMessage(), "p ::addObjectPointer() :MediaParser Unhandled object: model");
    }
    EXPECT_THROW(parser.addObjectPointer("playModel", &other), ConfigurationException);
    Script script;
    ScriptedModel model(script);
    model.setName("m");
    try {
        model.addObjectPointer("inputFilter", nullptr);
        FAIL() << "no exception";
    } catch (const ConfigurationException& e) {
        EXPECT_EQ(e.getMessage(), "m ::addObjectPointer() :MediaModelInterface Unhandled object: inputFilter");
    }
    EXPECT_THROW(model.addObjectPointer("videoFilter", &other), ConfigurationException);
}

// Format records: the current stream's record or none; setting one makes it
// the only one and stream 0 current; a shared record outlives a list that
// drops it.
TEST(MediaModelInterface, FormatLists) {
    Script script;
    ScriptedModel model(script);
    EXPECT_EQ(model.getVideoFormat(), nullptr);
    EXPECT_EQ(model.getVideoStream(), -1);
    model.addVideoFormat(std::make_unique<VideoFormat>());
    model.addVideoFormat(std::make_unique<VideoFormat>());
    EXPECT_EQ(model.getVideoFormat(), nullptr);
    model.setVideoStream(1);
    VideoFormat* second = model.getVideoFormat();
    EXPECT_NE(second, nullptr);
    model.setVideoStream(2);
    EXPECT_EQ(model.getVideoFormat(), nullptr);  // names no entry
    model.setVideoStream(1);
    std::shared_ptr<VideoFormat> shared = model.sharedVideoFormat();
    model.setVideoFormat(std::make_shared<VideoFormat>());
    EXPECT_EQ(model.getVideoFormatCount(), 1);
    EXPECT_EQ(model.getVideoStream(), 0);
    EXPECT_EQ(shared.get(), second);
    shared->setWidth(7);  // still alive
    model.setAudioFormat(std::make_shared<AudioFormat>());
    EXPECT_EQ(model.getAudioStream(), 0);
    EXPECT_NE(model.getAudioFormat(), nullptr);
    model.clearAudioFormats();
    EXPECT_EQ(model.getAudioFormat(), nullptr);
}
