#ifndef ZEMB_PLAYERS_MEDIA_MEDIAMODELCONTEXT_H
#define ZEMB_PLAYERS_MEDIA_MEDIAMODELCONTEXT_H

#include <string>

#include "players/media/MediaModelContextInterface.h"

class MediaParser;

// Holds one MediaParser per file kind ("aviParser" for kind 0,
// "mpeg4Parser" for kind 2; not owned) and forwards the facade's calls to
// the parser of the movie that is open. A second open without a close is
// refused; a kind without a wired parser is refused.
class MediaModelContext : public MediaModelContextInterface {
public:
    MediaModelContext();

    // "aviParser" and "mpeg4Parser" (each a MediaParser); any other name
    // throws ConfigurationException.
    void addObjectPointer(const std::string& linkName, GraphNodePattern* object) override;

    bool open(const MediaOpenRequest& request, ObjectPool* pool) override;
    // True when a movie was open.
    bool close() override;
    bool play() override;
    bool trickPlay(int32_t direction) override;
    int32_t getMode() override;
    MediaModelInterface* getCurrentModel() override;
    bool seek(double percent) override;

    MediaParser* getAviParser() const { return aviParser_; }
    MediaParser* getMpeg4Parser() const { return mpeg4Parser_; }
    MediaParser* getActiveParser() const { return activeParser_; }

private:
    MediaParser* aviParser_ = nullptr;
    MediaParser* mpeg4Parser_ = nullptr;
    MediaParser* activeParser_ = nullptr;
};

#endif
