"""Names of the birdbath (home-position) indexes and the servo-block selectors.

The values are the C interface's (``tc_birdbath``, ``tc_servo_selector``);
a number that names none of them is refused by the library with the
reason, and the file is left as it was.
"""
import enum


class Birdbath(enum.IntEnum):
    """The index of a birdbath (home) position, for the birdbath updates and the home offset.

    ``FIRST`` is the kinematic block's birdbath entry (home position 0);
    ``SECOND`` and ``THIRD`` are values 4 and 5 of the PRM's line 38 (home
    positions 1 and 2). Index ``FIRST`` of ``update_birdbath_calib``
    replaces the stored value; ``SECOND`` and ``THIRD`` add to it.
    """

    FIRST = 0
    SECOND = 1
    THIRD = 2


class ServoSelector(enum.IntEnum):
    """Which servo block ``Prm.set_system_params`` and ``Prm.get_system_params`` address.

    ``AZ_SERVO`` to ``EL_TRACK`` reach PRM lines 1, 2, 5 and 6 and their INI
    sections; the ``EXTRA_`` blocks are kept in the store only (no file
    holds them). ``get_system_params`` reads the four-value blocks only
    (``AZ_SERVO`` to ``EL_TRACK``, ``EXTRA_BLOCK_1``, ``EXTRA_BLOCK_2``).
    """

    AZ_SERVO = 1
    EL_SERVO = 2
    AZ_TRACK = 3
    EL_TRACK = 4
    EXTRA_BLOCK_1 = 9
    EXTRA_BLOCK_2 = 10
    EXTRA_VALUE_1 = 11
    EXTRA_VALUE_2 = 12
