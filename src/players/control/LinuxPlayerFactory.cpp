/*
 * Creates the renderers by looking the class name up in a table that pairs each name with a maker
 * function.
 */
#include "players/control/LinuxPlayerFactory.h"

#include "framework/ClassTable.h"
#include "players/media/linux/LinuxAudioRenderOSSStrategy.h"
#include "players/media/linux/LinuxDoubleBufferedYUVVideoRender.h"
#include "players/media/linux/LinuxSingleBufferedRGBVideoRender.h"

namespace {

// A new renderer needs its include and a row here; create stays as it is. The text is the name to
// ask for, the template argument the class that is built.
const ClassRow kRows[] = {
    {"LinuxDoubleBufferedYUVVideoRender", makeNode<LinuxDoubleBufferedYUVVideoRender>},
    {"LinuxSingleBufferedRGBVideoRender", makeNode<LinuxSingleBufferedRGBVideoRender>},
    {"LinuxAudioRenderOSSStrategy", makeNode<LinuxAudioRenderOSSStrategy>},
};

}  // namespace

GraphNodePattern* LinuxPlayerFactory::create(const std::string& className) {
    return createFromTable(kRows, className);
}
