// Desktop services behind small interfaces; the X11/freedesktop implementations sit beside them.
#pragma once
