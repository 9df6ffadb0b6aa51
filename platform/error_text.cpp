// errno values to the reasons an operator can act on.
#include "platform/error_text.h"

#include <cerrno>

std::string ErrorReasonUtf8(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return "文件夹不存在";
    case EACCES:
    case EPERM: return "没有访问权限";
    case ENOSPC:
    case EDQUOT: return "磁盘已满";
    case EROFS: return "磁盘只读";
    case EISDIR: return "同名文件夹已存在";
    case ENAMETOOLONG: return "文件名太长";
    default: return "系统错误 " + std::to_string(error);
    }
}
