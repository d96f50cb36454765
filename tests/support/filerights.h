#pragma once
// Lets a test see file permissions bite while it runs as the superuser (as
// CI does): the thread's effective set loses the two capabilities that let
// root read and write any file, and gets them back when the guard ends.
// Capabilities belong to a thread, so only work done on the test's own
// thread is affected.
#include <initializer_list>
#include <memory>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class WithoutFileRightsOverride
{
public:
    WithoutFileRightsOverride()
    {
        if (::geteuid() != 0 || !read())
            return;
        __user_cap_data_struct lowered[2] = { m_saved[0], m_saved[1] };
        for (const int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = write(lowered);
    }
    ~WithoutFileRightsOverride()
    {
        if (m_dropped)
            write(m_saved);
    }
    WithoutFileRightsOverride(const WithoutFileRightsOverride &) = delete;
    WithoutFileRightsOverride &operator=(const WithoutFileRightsOverride &) = delete;

private:
    bool read()
    {
        __user_cap_header_struct header{ _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall(SYS_capget, &header, m_saved) == 0;
    }
    bool write(__user_cap_data_struct *data)
    {
        __user_cap_header_struct header{ _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
};
