#include "roomwright/tuning/EditGroupsDialog2.h"

namespace
{
constexpr int kWidth = 900, kHeight = 500;
} // namespace

EditGroupsDialog2::EditGroupsDialog2(MEZDelegate* d) : delegate(d)
{
    setSize(kWidth, kHeight);
}
