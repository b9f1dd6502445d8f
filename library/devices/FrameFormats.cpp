/*
 * Holds the single explicit instantiation of each format the header declares extern, so both lists
 * must name the same pairs of arguments.
 */
#include "devices/FrameFormats.h"

namespace kx {

template class ConstantFrameFormat<1, 0xA5>;
template class ConstantFrameFormat<2, 0x02>;
template class ConstantFrameFormat<1, 0xB3>;
template class ConstantFrameFormat<1, 0x15>;
template class ConstantFrameFormat<3, 0x5A>;
template class ConstantFrameFormat<1, 0x51>;
template class ConstantFrameFormat<2, 0x82>;
template class ConstantFrameFormat<1, 0xAB>;
template class ConstantFrameFormat<1, 0xA3>;

} // namespace kx
