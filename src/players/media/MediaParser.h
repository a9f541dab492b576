#ifndef ZEMB_PLAYERS_MEDIA_MEDIAPARSER_H
#define ZEMB_PLAYERS_MEDIA_MEDIAPARSER_H

#include <cstdint>
#include <memory>
#include <string>

#include "framework/GraphNode.h"

class GnpReference;
class MediaModelInterface;
class ObjectPool;

// The two media models of one file kind: the play model and the trick-play
// model, each made on demand from a configuration reference ("playModel",
// "trickPlayModel"; the parser owns the references and the models). Open
// makes the play model current; trickPlay opens the trick-play model at the
// play model's current frame and makes it current; play goes back, seeking
// the play model to the trick-play model's current frame. The mode is 0 with
// no current model, 1 in normal play, 2 in trick play.
//
// A play model whose open answered false stays, not current, and is opened
// again for the next file. close closes and deletes both models.
class MediaParser : public GraphNode {
public:
    MediaParser();
    // Closes first.
    ~MediaParser() override;

    // "playModel" and "trickPlayModel": configuration references (taken
    // over); any other name throws ConfigurationException.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    // Opens the file with the play model, made first when there is none, and
    // makes it current; false when no play model can be made or it refuses
    // the file. Exceptions of the model's open pass.
    bool open(const std::string& fileName, ObjectPool* pool);
    // Closes and deletes both models; the answer is always false.
    bool close();
    // Back from trick play; false in any other mode.
    bool play();
    // Into trick play in the direction (a message id); false unless in normal
    // play, and false when the trick-play model refuses or throws.
    bool trickPlay(int32_t direction);

    int32_t getMode() const;
    MediaModelInterface* getCurrentModel() const { return currentModel_; }
    MediaModelInterface* getPlayModel() const { return playModel_.get(); }
    MediaModelInterface* getTrickPlayModel() const { return trickPlayModel_.get(); }
    const std::string& getFileName() const { return fileName_; }

private:
    // A new model from the reference with the pool given, or null when the
    // reference yields none or something that is no media model.
    std::unique_ptr<MediaModelInterface> makeModel(GnpReference* reference);
    bool ensurePlayModel();
    bool ensureTrickPlayModel();

    std::string fileName_;
    std::unique_ptr<GnpReference> playModelReference_;
    std::unique_ptr<GnpReference> trickPlayModelReference_;
    std::unique_ptr<MediaModelInterface> playModel_;
    std::unique_ptr<MediaModelInterface> trickPlayModel_;
    MediaModelInterface* currentModel_ = nullptr;
    ObjectPool* pool_ = nullptr;
};

#endif
