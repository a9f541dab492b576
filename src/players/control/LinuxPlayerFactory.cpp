#include "players/control/LinuxPlayerFactory.h"

#include "players/media/linux/LinuxAudioRenderOSSStrategy.h"
#include "players/media/linux/LinuxDoubleBufferedYUVVideoRender.h"
#include "players/media/linux/LinuxSingleBufferedRGBVideoRender.h"

namespace {

using Maker = GraphNodePattern* (*)();

template <typename T>
GraphNodePattern* make() {
    return new T();
}

struct Row {
    const char* name;
    Maker maker;
};

const Row kRows[] = {
    {"LinuxDoubleBufferedYUVVideoRender", make<LinuxDoubleBufferedYUVVideoRender>},
    {"LinuxSingleBufferedRGBVideoRender", make<LinuxSingleBufferedRGBVideoRender>},
    {"LinuxAudioRenderOSSStrategy", make<LinuxAudioRenderOSSStrategy>},
};

}  // namespace

GraphNodePattern* LinuxPlayerFactory::create(const std::string& className) {
    for (const Row& row : kRows) {
        if (className != row.name) continue;
        GraphNodePattern* object = row.maker();
        object->setClassType(className);
        return object;
    }
    return nullptr;
}
