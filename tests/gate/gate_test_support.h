// Shared pieces of the gate tests: a working folder and a recorder of message boxes.
#pragma once

#include "common/gate/msgbox.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <vector>

class GateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxHandler([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return MsgAnswer::Ok;
        });
    }
    void TearDown() override { SetMessageBoxHandler({}); }

    TempDir work{true};
    std::vector<MessageBoxCall> boxes;
};
