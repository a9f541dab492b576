// libmpg123 as the media tests link it, but for one frame a test names,
// which it refuses: the library decodes it (its input is spent) and answers
// MPG123_ERR, as it would for a frame it cannot decode. The library this
// player is built with decodes whatever layer III frame it is given (bodies
// of random bytes, every header field the frame gate lets through), so no
// movie makes it refuse one; its interface allows it. Not part of the
// player.
#pragma once

namespace mpg123_refusal {

// The `frame`-th frame the library decodes from now on (0 the next one) is
// refused, once; -1 refuses none.
void refuseFrame(long frame);

}  // namespace mpg123_refusal
