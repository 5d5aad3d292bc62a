// engine sources arrive here
